#pragma once

#include "posticket.h"

#include <QVariantMap>

namespace varelo {

class TDM;

// Payment, suspension and resumption of retail tickets. Each is one transaction; failures come
// back with the user's message and leave the database as it was.
class PosService
{
public:
    explicit PosService(TDM &dm);

    // A new empty ticket: number, today, the logged-in operator as cashier, the retail
    // warehouse and account of the parameters. Throws SqlError.
    PosTicket newTicket();
    // "POS" + date + time, with "-2", "-3" … when another till has taken that number already.
    QString newTicketNo(const QDate &date);

    // The payment: posts every line through the stock-out rule (sale, IOFlag 9 "前台销售") or
    // the stock-in rule (return, IOFlag 10 "前台退货") at the cost fixed on the line, raises or
    // lowers the account's balance by the amount due and writes one money-ledger row; a resumed
    // ticket's suspended rows go in the same transaction. `paid` must cover the amount due. On
    // success t.billNo holds the number posted (a new one when another till took it).
    Result pay(PosTicket &t, double paid);

    // The input check of a suspension, first failure wins.
    static Result check(const PosTicket &t);
    // Stores the ticket in POS单/POS单子表; a resumed ticket replaces its own rows.
    Result suspend(PosTicket &t);
    // Loads a suspended ticket (its rows stay until it is paid or suspended again).
    Result resume(const QString &billNo, PosTicket *t);
    // The suspended tickets for the picker: 单号, 日期, 收银员, 应收金额, 折扣金额, 单据类型
    // ("销货"/"退货").
    Result suspendedTickets(QList<QVariantMap> *rows);

private:
    void reserveNumber(PosTicket &t);
    void insertSuspended(const PosTicket &t, int year, int period);

    TDM &m_dm;
};

} // namespace varelo
