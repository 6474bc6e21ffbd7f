#pragma once

#include <QDialog>

// The about box: version, the seller's contact data and the hotel code.
class TAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);
    // Shows the one about box; a second call while it is open raises it.
    static void Execute(QWidget *parent);
};
