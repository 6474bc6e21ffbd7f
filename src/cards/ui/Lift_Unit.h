#pragma once

#include "cards/GuestCheckIn.h"

#include <QDialog>

class QComboBox;
class QSpinBox;

// The lift floors a guest card may call: four rows of building and floors.
class TLift_Form : public QDialog
{
    Q_OBJECT

public:
    explicit TLift_Form(QWidget *parent = nullptr, const TLiftEntries &entries = {});
    // The rows as lift entries (a building name not in the table gives -15).
    TLiftEntries entries() const;

    QComboBox *Building_CB[LiftEntries] = {};
    QSpinBox *FirstFloor_SE[LiftEntries] = {};
    QSpinBox *LastFloor_SE[LiftEntries] = {};

public slots:
    void Verify_BtClick();

private:
    void show(const TLiftEntries &entries);
    QStringList m_names;
};
