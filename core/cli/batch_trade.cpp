#include "batch.h"

namespace varelo {

void registerTradeBatchOps()
{
}

} // namespace varelo
