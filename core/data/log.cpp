/*
 * Defines the lcDb logging category, named varelo.db, for database messages.
 */
#include "log.h"

Q_LOGGING_CATEGORY(lcDb, "varelo.db")
