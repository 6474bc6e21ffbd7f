/*
 * Builds the about dialog in code: an optional logo, the product, version and seller lines, the
 * hotel code label and an OK button. The form is then translated, and the hotel code is appended
 * to the translated caption. Execute keeps at most one about box open by tracking it in a static
 * guarded pointer.
 */
#include "shell/ui/AboutForm.h"

#include "core/Info_Unit.h"
#include "core/ProgramPaths.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TAboutForm)

TAboutForm::TAboutForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    auto *root = new QHBoxLayout(this);
    auto *logo = named(new QLabel(this), "AboutLogo_Img");
    QPixmap picture;
    const QString file = ProgramPaths::path(QStringLiteral("pic/AboutImg.bmp"));
    // The exists check avoids a load attempt on a missing file; a missing or unreadable picture
    // hides the label, so the text column starts at the left edge.
    if (QFileInfo::exists(file) && picture.load(file))
        logo->setPixmap(picture);
    else
        logo->hide();
    root->addWidget(logo, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    auto *product = taggedLabel("ProductName_L", 1001, QStringLiteral("酒店智能门锁管理系统"), this);
    QFont big = product->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    product->setFont(big);
    text->addWidget(product);
    text->addWidget(named(new QLabel(QStringLiteral("V") + QStringLiteral(LOCKDESK_VERSION), this), "Version_L"));
    text->addWidget(named(new QLabel(ReadSaleInfo(1), this), "Company_Label"));
    text->addWidget(named(new QLabel(ReadSaleInfo(2), this), "Tel_Label"));
    text->addWidget(named(new QLabel(ReadSaleInfo(3), this), "Web_Label"));
    // The caption comes from the language file; the code follows it below.
    auto *pass = taggedLabel("lb_Pass", 1003, QStringLiteral("Hotel code:"), this);
    text->addWidget(pass);
    text->addStretch();
    auto *ok = named(new QPushButton(QStringLiteral("OK"), this), "OK_Bt", 1002);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    text->addWidget(ok, 0, Qt::AlignRight);
    root->addLayout(text, 1);
    TranslateForm(this);
    // Before the hotel's authorisation card there is no code to show.
    pass->setText(pass->text() + LockSystemInfo.Pass);
    pass->setVisible(!LockSystemInfo.Pass.trimmed().isEmpty());
}

void TAboutForm::Execute(QWidget *parent)
{
    // QPointer clears itself when the form is destroyed. Once exec returns and the stack object
    // dies, the next call opens a fresh box.
    static QPointer<TAboutForm> instance;
    if (instance) {
        instance->raise();
        instance->activateWindow();
        return;
    }
    // Modal exec on a stack object; while it runs, instance lets any repeated call only raise this
    // box.
    TAboutForm form(parent);
    instance = &form;
    form.exec();
}
