#include "batch.h"

namespace varelo {

void registerInventoryBatchOps()
{
}

} // namespace varelo
