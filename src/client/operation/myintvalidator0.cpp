/*
 * Keeps the bounds given at construction and hands each check to MyIntValidator::validateRange,
 * ignoring the cursor position.
 */
#include "operation/myintvalidator0.h"

#include "widgets/myintvalidator.h"

MyIntValidator0::MyIntValidator0(int bottom, int top, QObject* parent)
    : QIntValidator(parent), m_bottom(bottom), m_top(top)
{
}

QValidator::State MyIntValidator0::validate(QString& input, int&) const
{
    return MyIntValidator::validateRange(input, m_bottom, m_top);
}
