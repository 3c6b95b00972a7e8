/*
 * Checks text as a base-10 integer against a range kept in this validator's own members; validate
 * ignores the cursor position and passes the text to the static validateRange.
 */
#include "widgets/myintvalidator.h"

MyIntValidator::MyIntValidator(int bottom, int top, QObject* parent)
    : QIntValidator(parent), m_bottom(bottom), m_top(top)
{
}

QValidator::State MyIntValidator::validate(QString& input, int&) const
{
    return validateRange(input, m_bottom, m_top);
}

QValidator::State MyIntValidator::validateRange(const QString& input, int bottom, int top)
{
    if (input.isEmpty())
        return Intermediate;
    bool ok = false;
    const int value = input.toInt(&ok, 10);
    return ok && value >= bottom && value <= top ? Acceptable : Invalid;
}
