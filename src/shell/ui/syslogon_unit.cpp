/*
 * Builds the logon dialog, with a photo square on the left and operator, password, Login and Exit
 * on the right. When the data module is connected, the constructor fills the operator list and
 * refreshes the look-up titles, and shows any error in one box. Changing the operator redraws the
 * photo. Ok_BtClick checks the ID and password, applies the logon and accepts, while Exit rejects.
 */
#include "shell/ui/syslogon_unit.h"

#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "shell/Logon.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TLogonForm)

namespace {
constexpr int PhotoSize = 120;
}

TLogonForm::TLogonForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LogonForm"));
    setWindowTitle(QStringLiteral("登录"));

    auto *root = new QHBoxLayout(this);
    imgPicture = named(new QLabel(this), "imgPicture");
    imgPicture->setFixedSize(PhotoSize, PhotoSize);
    imgPicture->setAlignment(Qt::AlignCenter);
    root->addWidget(imgPicture);

    auto *right = new QVBoxLayout;
    auto *form = new QFormLayout;
    SystemLogin_Code = named(new QComboBox(this), "SystemLogin_Code");
    SystemLogin_Code->setMinimumWidth(180);
    SystemLogin_Pas = named(new QLineEdit(this), "SystemLogin_Pas");
    SystemLogin_Pas->setEchoMode(QLineEdit::Password);
    form->addRow(taggedLabel("Label1", 1001, QStringLiteral("操作员"), this), SystemLogin_Code);
    form->addRow(taggedLabel("Label2", 1002, QStringLiteral("密码"), this), SystemLogin_Pas);
    right->addLayout(form);
    auto *buttons = new QHBoxLayout;
    Ok_Bt = named(new QPushButton(QStringLiteral("Login"), this), "Ok_Bt", 1003);
    Close_Bt = named(new QPushButton(QStringLiteral("Exit"), this), "Close_Bt", 1004);
    Ok_Bt->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(Ok_Bt);
    buttons->addWidget(Close_Bt);
    right->addStretch();
    right->addLayout(buttons);
    root->addLayout(right, 1);

    connect(Ok_Bt, &QPushButton::clicked, this, &TLogonForm::Ok_BtClick);
    connect(Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    // This is connected before the list is filled, so adding the first operator ID fires this slot
    // and shows that operator's photo at once.
    connect(SystemLogin_Code, &QComboBox::currentTextChanged, this, &TLogonForm::SystemLogin_CodeChange);

    TranslateForm(this);
    // Without a connection the form is still translated, but the operator list stays empty.
    if (!dm().Connected())
        return;
    QString error;
    SystemLogin_Code->addItems(OperatorIDs(dm().conn(), &error));
    // The look-up titles follow the language of whoever logs on.
    if (error.isEmpty())
        RefreshLookupTitles(dm().conn(), CurrentLookupTitles(), DatabaseCreated, &error);
    // One box reports whichever step failed; the titles are refreshed only when reading the IDs
    // gave no error.
    if (!error.isEmpty())
        Prompt::instance().error(Language().GetValue(LogonMsg::Caption), error);
    SystemLogin_Pas->setFocus();
}

void TLogonForm::SystemLogin_CodeChange()
{
    imgPicture->clear();
    if (!dm().Connected())
        return;
    const auto row = ReadOperator(dm().conn(), SystemLogin_Code->currentText());
    QPixmap photo;
    // This is false when no row was found, the photo is empty or its bytes do not decode; loading
    // is tried only on non-empty data.
    const bool hasPhoto = row && !row->Photo.isEmpty() && photo.loadFromData(row->Photo);
    // The operator's photo in a frame; without one the program's icon, never an empty frame.
    imgPicture->setFrameShape(hasPhoto ? QFrame::StyledPanel : QFrame::NoFrame);
    if (hasPhoto)
        imgPicture->setPixmap(photo.scaled(imgPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        imgPicture->setPixmap(QApplication::windowIcon().pixmap(imgPicture->size() / 2));
}

void TLogonForm::Ok_BtClick()
{
    QString error;
    const auto logon = CheckLogon(dm().conn(), SystemLogin_Code->currentText(), SystemLogin_Pas->text(), &error);
    if (logon) {
        ApplyLogon(*logon);
        accept();
        return;
    }
    // When CheckLogon gives no error text, the generic wrong-logon message is shown; the password
    // is then selected so that retyping replaces it.
    Prompt::instance().error(Language().GetValue(LogonMsg::Caption),
                             error.isEmpty() ? Language().GetValue(LogonMsg::WrongLogon) : error);
    SystemLogin_Pas->setFocus();
    SystemLogin_Pas->selectAll();
}
