#pragma once

#include "shell/Logon.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Operators: who may log on, in which permission group, with which photo.
// The operator SYSTEM keeps its ID and group and cannot be deleted.
class TOperator_Form : public QDialog
{
    Q_OBJECT
public:
    explicit TOperator_Form(QWidget *parent = nullptr);

    void AddandPost_BtClick();
    void EditandCancel_BtClick();
    void Delete_BtClick();
    // The picture of a file (as the camera leaves it) as the operator's
    // photo; false, with the reason shown, when it is not a picture.
    bool loadPictureFile(const QString &file);
    // The photo as it will be stored (JPEG), empty when none.
    const QByteArray &photo() const { return FPhoto; }

private:
    void reload(const QString &selectId);
    void loadLookups();
    void currentChanged();
    void showPhoto(const QByteArray &jpeg);
    void setEditing(bool editing, bool inserting);
    void loadPictureClick();
    QString currentId() const;

    QVector<TOperatorRow> FRows;
    QByteArray FPhoto;
    bool FEditing = false;
    bool FInserting = false;
    bool FLoading = false;

    QTableWidget *DBGrid1;
    QLineEdit *Name_DBEdit, *Code_DBEdit, *Password_DBEdit;
    QComboBox *DBLookupComboBox1, *Department_DBEdit;
    QCheckBox *dbChkMustHaveCard;
    QLabel *imgPicture;
    QPushButton *AddandPost_Bt, *EditandCancel_Bt, *Delete_Bt, *btnGroups;
};
