/*
 * Shows and edits the lift part of a guest card as LiftEntries rows, each a building box and a
 * first and last floor box. The constructor builds the rows and fills them from the entries passed
 * in, through show(). entries() turns the rows back into lift entries. Verify_Bt reads the
 * common-data block from the encoder and shows the lift entries decoded from it in place of the
 * rows. Ok_Bt accepts the dialog and Close_Bt rejects it.
 */
#include "cards/ui/Lift_Unit.h"

#include "cards/MifareSectors.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/xLanguage.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TLift_Form)

namespace {
// Both floor boxes take the same range, -127 to 127, so floors below ground can be entered.
constexpr int MaxFloor = 127;
}

TLift_Form::TLift_Form(QWidget *parent, const TLiftEntries &entries)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Lift_Form"));
    setWindowTitle(QStringLiteral("电梯"));
    auto *root = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->addWidget(taggedLabel("Label1", 1001, QStringLiteral("楼栋"), this), 0, 0);
    grid->addWidget(taggedLabel("Label2", 1002, QStringLiteral("起始楼层"), this), 0, 1);
    grid->addWidget(taggedLabel("Label3", 1003, QStringLiteral("结束楼层"), this), 0, 2);
    // Cached so that show() and the boxes use the same order: name n of m_names is item n + 1 of
    // every building box, because item 0 is blank.
    m_names = LiftBuildingNames();
    for (int i = 0; i < LiftEntries; ++i) {
        Building_CB[i] = new QComboBox(this);
        Building_CB[i]->setObjectName(QStringLiteral("Building_CB%1").arg(i + 1));
        // The blank first item means no building; entries() turns its empty text into building 0.
        Building_CB[i]->addItem(QString());
        Building_CB[i]->addItems(m_names);
        FirstFloor_SE[i] = new QSpinBox(this);
        FirstFloor_SE[i]->setObjectName(QStringLiteral("FirstFloor_SE%1").arg(i + 1));
        LastFloor_SE[i] = new QSpinBox(this);
        LastFloor_SE[i]->setObjectName(QStringLiteral("LastFloor_SE%1").arg(i + 1));
        for (QSpinBox *s : {FirstFloor_SE[i], LastFloor_SE[i]})
            s->setRange(-MaxFloor, MaxFloor);
        grid->addWidget(Building_CB[i], i + 1, 0);
        grid->addWidget(FirstFloor_SE[i], i + 1, 1);
        grid->addWidget(LastFloor_SE[i], i + 1, 2);
    }
    root->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    auto *verify = named(new QPushButton(QStringLiteral("Verify"), this), "Verify_Bt", 1004);
    auto *ok = named(new QPushButton(QStringLiteral("确定"), this), "Ok_Bt", 1005);
    auto *close = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "Close_Bt", 1006);
    buttons->addWidget(verify);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    root->addLayout(buttons);
    connect(verify, &QPushButton::clicked, this, &TLift_Form::Verify_BtClick);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    TranslateForm(this);
    // Must come after the boxes are filled, since show() picks items by their place in m_names.
    show(entries);
}

void TLift_Form::show(const TLiftEntries &entries)
{
    for (int i = 0; i < LiftEntries; ++i) {
        const TLiftEntry &e = entries[size_t(i)];
        int index = 0;
        // A building ID of 0 or less leaves the row blank. The loop does not stop at a match, so
        // if two names give the same ID the later one is chosen. Example: names {A, B} where B
        // gives ID 7 and the entry holds 7 gives index 2.
        if (e.BuildingID > 0)
            for (int n = 0; n < m_names.size(); ++n)
                if (LiftBuildingID(m_names.at(n)) == e.BuildingID)
                    index = n + 1;
        Building_CB[i]->setCurrentIndex(index);
        // QSpinBox clamps a floor outside -127..127 to the nearest end.
        FirstFloor_SE[i]->setValue(e.FirstFloor);
        LastFloor_SE[i]->setValue(e.LastFloor);
    }
}

TLiftEntries TLift_Form::entries() const
{
    TLiftEntries out{};
    for (int i = 0; i < LiftEntries; ++i) {
        const QString name = Building_CB[i]->currentText();
        // A row left without a building carries building 0 and stays unused.
        out[size_t(i)] = {name.isEmpty() ? 0 : LiftBuildingID(name), FirstFloor_SE[i]->value(),
                          LastFloor_SE[i]->value()};
    }
    return out;
}

void TLift_Form::Verify_BtClick()
{
    Encoder::TM1Block block{};
    // Before the read, the first word of the block is set to the value of
    // Config/M1CommonDataSector in the ini file, or 0 when the key is missing.
    block[0] = int16_t(IniFile(ProgramPaths::iniFile())
                           .readInteger(QStringLiteral("Config"), QStringLiteral("M1CommonDataSector"), 0));
    const int16_t status = Encoder::M1ReadCommonData(block);
    // On a failed read the message for the status is shown and the rows keep what they had.
    if (status != KW_Done) {
        Language().MakeCardMsgBox(status);
        return;
    }
    // Every row is replaced, including rows the card leaves blank.
    show(LiftEntriesOfBlock(block));
}
