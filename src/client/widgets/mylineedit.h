#pragma once

#include <QLineEdit>

// A line edit with a one-pixel frame, red while a warning is set.
class MyLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit MyLineEdit(QWidget* parent = nullptr);

    void setWarning(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_warning;
};
