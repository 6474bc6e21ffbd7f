/*
 * Lays out the change-password dialog with three masked edits capped at eight characters,
 * translates it, and then shows the logged-on operator's name. The OK button passes that name and
 * the three texts to ChangePassword, together with the database connection and the prompt. The
 * dialog closes only when the result is Changed; on any other result it stays open for another
 * try. Close rejects the dialog.
 */
#include "shell/ui/ChangePassword_Unit.h"

#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "shell/Logon.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TChangePassword_Form)

namespace {
constexpr int PasswordMaxLength = 8;
}

TChangePassword_Form::TChangePassword_Form(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ChangePassword_Form"));
    setWindowTitle(QStringLiteral("更改密码"));
    auto *root = new QVBoxLayout(this);
    lb_curuser = named(new QLabel(this), "lb_curuser");
    root->addWidget(lb_curuser);
    auto *form = new QFormLayout;
    // All three edits share the masking and the length cap, so changing either one here changes it
    // for every field.
    auto edit = [this](const char *name) {
        auto *e = named(new QLineEdit(this), name);
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(PasswordMaxLength);
        return e;
    };
    OldPassword_Edit = edit("OldPassword_Edit");
    NewPassword_Edit = edit("NewPassword_Edit");
    RepeatNewPassword_Edit = edit("RepeatNewPassword_Edit");
    form->addRow(taggedLabel("Label1", 1001, QStringLiteral("输入当前密码："), this), OldPassword_Edit);
    form->addRow(taggedLabel("Label2", 1002, QStringLiteral("输入新密码："), this), NewPassword_Edit);
    form->addRow(taggedLabel("Label3", 1003, QStringLiteral("确认新密码："), this), RepeatNewPassword_Edit);
    root->addLayout(form);
    auto *buttons = new QHBoxLayout;
    auto *ok = named(new QPushButton(QStringLiteral("确定"), this), "Ok_Bt", 1004);
    auto *close = named(new QPushButton(QStringLiteral("关  闭(&C)"), this), "Close_Bt", 1005);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    root->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TChangePassword_Form::Ok_BtClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    TranslateForm(this);
    // Set after TranslateForm so that translation cannot replace the composed text; the name comes
    // from LockSystemInfo, not from any field on the form.
    lb_curuser->setText(Language().GetValue(LogonMsg::CurrentUser) + QLatin1Char(' ') + LockSystemInfo.MakeUser);
}

void TChangePassword_Form::Ok_BtClick()
{
    // Checking and messaging are left to ChangePassword through the prompt passed in; this handler
    // only decides whether the dialog closes.
    if (ChangePassword(dm().conn(), LockSystemInfo.MakeUser, OldPassword_Edit->text(), NewPassword_Edit->text(),
                       RepeatNewPassword_Edit->text(), Prompt::instance()) == ChangePasswordResult::Changed)
        accept();
}
