#pragma once

#include <QString>

// How the income screen writes amounts and times. Amounts are rounded half away from zero on the
// real's exact binary value (text::toFixed): 0.125 with two decimals is "0.13", 2.5 whole is "3".
namespace kestrine::income_format {

// Two decimals: 12.5 → "12.50".
QString amount(double value);
// Whole: 2.5 → "3".
QString whole(double value);
// A fee rate as whole percent: 0.05 → "5%".
QString percent(double rate);
// The smallest payout as it is, never cut: a whole amount without decimals (10 → "10"), one with
// cents with its two decimals (9.99 → "9.99").
QString minimum(double value);
// The date of an ISO-8601 time: the text before its first "T", or all of it without one.
QString datePart(const QString& time);

} // namespace kestrine::income_format
