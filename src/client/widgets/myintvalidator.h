#pragma once

#include <QIntValidator>

// An integer validator whose range lives in its own members: the range of
// the QIntValidator base stays the whole int range, so bottom() and top()
// do not report it.
class MyIntValidator : public QIntValidator
{
public:
    MyIntValidator(int bottom, int top, QObject* parent);

    State validate(QString& input, int& pos) const override;

    // Empty text is Intermediate; a base-10 integer from bottom to top is
    // Acceptable; anything else is Invalid, so a field can never start with
    // a character that leads out of the range.
    static State validateRange(const QString& input, int bottom, int top);

private:
    int m_bottom;
    int m_top;
};
