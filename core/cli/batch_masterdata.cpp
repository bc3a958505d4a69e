#include "batch.h"

namespace varelo {

void registerMasterDataBatchOps()
{
}

} // namespace varelo
