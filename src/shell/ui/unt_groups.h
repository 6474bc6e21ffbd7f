#pragma once

#include "shell/Logon.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// Permission groups: their commands and the rooms they may check guests into.
// The supervisor group (1) is shown but cannot be changed.
class Tfrm_goups : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_goups(QWidget *parent = nullptr);

    void AddandPost_BTClick();
    void Cancel_BtClick();
    void Delete_BtClick();
    void spdEditClick();
    void spdClearClick();
    void spdRoomEditClick();
    void spdRoomCleanClick();

private:
    void reload(int selectId);
    void currentGroupChanged();
    int currentId() const;
    void setBrowsing();
    void setDataEditing(bool editing);
    void setMenuEditing(bool editing);
    void setRoomEditing(bool editing);

    QVector<TGroupInfo> FGroups;
    QVector<int> FRooms;
    bool FDataEditing = false;  // adding or editing name/remark
    bool FInserting = false;
    bool FLoading = false;
    bool FMenuEditing = false;
    bool FRoomEditing = false;

    QTableWidget *DBGrid1;
    QLineEdit *DBEdit1;
    QPlainTextEdit *DBMemo1;
    QPushButton *AddandPost_BT, *Cancel_Bt, *Delete_Bt;
    QListWidget *clbMenuList, *clbRoomList;
    QPushButton *spdEdit, *spdClear, *spdRoomEdit, *spdRoomClean;
    QCheckBox *cbxMenu, *cbxRoom;
};
