#pragma once

#include "billservice.h"

namespace varelo {

class TDM;

// The transfer, assembly and dismantling, and stocktake bills: what they check and complete
// before a save beyond the common bill rules.

bool isStockBillKind(BillKindId kind);

// The input check of the three kinds, in the order their windows check: the transfer refuses
// the same warehouse on both sides before anything else (also when neither is chosen).
BillCheck checkStockBill(const Bill &bill);

// The assembly's value check: the parts' amounts must add up to the product's amount, compared
// in the stored decimal places (0.1 + 0.2 equals 0.3). Other kinds pass.
BillCheck checkStockBillAmounts(TDM &dm, const Bill &bill);

// Completes a bill of these kinds before it is written: the assembly's product amount is its
// rounded quantity × price; stocktake lines that carry no book figures take them from the
// warehouse's current stock (as the line editor does when the line is made). Throws SqlError.
void prepareStockBill(TDM &dm, Bill &bill);

// Direction of the assembly's product and parts by the bill's type: "组装" brings the product
// in and takes the parts out, "拆卸" the other way, any other text takes both out.
struct AssemblyDirections
{
    bool productIn = false;
    bool partsIn = false;
};
AssemblyDirections assemblyDirections(const QString &type);

// The counted figures a stocktake line posts: a counted quantity of 0 holds no value.
double stocktakeCountedAmount(double countedQty, double countedAmount);

} // namespace varelo
