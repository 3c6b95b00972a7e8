#pragma once

#include <QComboBox>

// A combo box that shows its current text and its list items centred.
class MyCombobox : public QComboBox
{
    Q_OBJECT

public:
    explicit MyCombobox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
