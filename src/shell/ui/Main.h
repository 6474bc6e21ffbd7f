#pragma once

#include <QMainWindow>

// The main window: menus, tool bar, room board and status bar.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
};
