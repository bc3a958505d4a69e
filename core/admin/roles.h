#pragma once

#include "framework/dictionary.h"

namespace varelo {

// Roles (角色表): role 1 is built in, it cannot be changed or deleted; a role is deleted together
// with its rights, and not while an operator has it.
const DictionaryDescriptor &roleDescriptor();

// Operators (用户表, listed through view用户表): operator 1 cannot be deleted; the password is
// stored as a salted hash, never shown, and an empty password on a change keeps the old one.
const DictionaryDescriptor &operatorDescriptor();

} // namespace varelo
