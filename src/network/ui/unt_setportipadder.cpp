/*
 * Builds the network settings dialog: a server address field and two check boxes whose enabled
 * states depend on each other, filled from the ini file's SystemInfo section each time the dialog
 * is shown. Ticking the local-server box puts the loopback address in the field, and unticking it
 * puts back the address read at show time. OK passes the three values to ApplyServerAddress and
 * closes only when that succeeds, while Close records a request to terminate before rejecting.
 */
#include "network/ui/unt_setportipadder.h"

#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "gui/FormLanguage.h"
#include "network/dm_rmt.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The address shown while the local-server box is ticked.
const QString Loopback = QStringLiteral("127.0.0.1");
}  // namespace

Tfrm_setportipadder::Tfrm_setportipadder(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_setportipadder"));
    setWindowTitle(QStringLiteral("Network seting"));
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edt_ipadder = new QLineEdit(this);
    edt_ipadder->setObjectName(QStringLiteral("edt_ipadder"));
    edt_ipadder->setMinimumWidth(180);
    auto *label = new QLabel(QStringLiteral("Server IP"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setProperty("tag", 1001);
    form->addRow(label, edt_ipadder);
    root->addLayout(form);
    chk_networklock = new QCheckBox(QStringLiteral("TCP/IP lock"), this);
    chk_networklock->setObjectName(QStringLiteral("chk_networklock"));
    chk_networklock->setProperty("tag", 1002);
    chk_localserver = new QCheckBox(QStringLiteral("Local as server"), this);
    chk_localserver->setObjectName(QStringLiteral("chk_localserver"));
    chk_localserver->setProperty("tag", 1003);
    root->addWidget(chk_networklock);
    root->addWidget(chk_localserver);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(QStringLiteral("Ok"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setProperty("tag", 1004);
    BitBtn2 = new QPushButton(QStringLiteral("Close"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setProperty("tag", 1005);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    root->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_setportipadder::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_setportipadder::BitBtn2Click);
    connect(chk_networklock, &QCheckBox::toggled, this, [this] { updateEnabled(); });
    // Unticking restores m_keptAddress, the address last read from the ini file, so an address
    // typed before ticking is replaced.
    connect(chk_localserver, &QCheckBox::toggled, this, [this](bool local) {
        edt_ipadder->setText(local ? Loopback : m_keptAddress);
        updateEnabled();
    });
    SetForm(this);
}

void Tfrm_setportipadder::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    const IniFile ini(ProgramPaths::iniFile());
    m_keptAddress = ini.readString(IniSection::SystemInfo, QStringLiteral("ServerIp"));
    edt_ipadder->setText(m_keptAddress);
    // The boxes are set with their signals blocked, or the local-server toggle would overwrite the
    // address just read; updateEnabled is then called directly. LocalServer counts as ticked for
    // any nonzero value and when absent (default 1), NetWorkLock only when it is exactly 1.
    const QSignalBlocker a(chk_localserver), b(chk_networklock);
    chk_localserver->setChecked(ini.readInteger(IniSection::SystemInfo, QStringLiteral("LocalServer"), 1) != 0);
    chk_networklock->setChecked(ini.readInteger(IniSection::SystemInfo, QStringLiteral("NetWorkLock"), 0) == 1);
    updateEnabled();
}

void Tfrm_setportipadder::updateEnabled()
{
    // The local-server box is enabled only with a network lock, and the address is editable only
    // for a network lock with a remote server.
    const bool network = chk_networklock->isChecked();
    chk_localserver->setEnabled(network);
    edt_ipadder->setEnabled(network && !chk_localserver->isChecked());
}

void Tfrm_setportipadder::BitBtn1Click()
{
    const bool local = chk_localserver->isChecked();
    if (ApplyServerAddress(edt_ipadder->text(), chk_networklock->isChecked(), local, Prompt::instance())) {
        accept();
        return;
    }
    // On failure the dialog stays open; focus goes to the address only when it was editable input,
    // not the fixed loopback.
    if (!local)
        edt_ipadder->setFocus();
}

void Tfrm_setportipadder::BitBtn2Click()
{
    m_terminate = true;
    reject();
}
