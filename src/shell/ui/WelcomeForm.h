#pragma once

#include <QDialog>

// The welcome window between the connection and the logon: its picture for
// two seconds; Escape closes it at once, a click only in network mode.
class TWelcomeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TWelcomeForm(QWidget *parent = nullptr);
    static constexpr int ShowMs = 2000;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool FNetworkMode = false;
};
