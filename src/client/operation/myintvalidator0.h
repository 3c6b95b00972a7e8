#pragma once

#include <QIntValidator>

// The grid-line and settings dialogs' validator. It behaves exactly like
// MyIntValidator; the two stay separate classes.
class MyIntValidator0 : public QIntValidator
{
public:
    MyIntValidator0(int bottom, int top, QObject* parent);

    State validate(QString& input, int& pos) const override;

private:
    int m_bottom;
    int m_top;
};
