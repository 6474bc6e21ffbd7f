/*
 * A group box keeps its radio buttons in m_buttons, registers each in an exclusive QButtonGroup
 * with its position as id, and relayout places them column by column in a grid. A checked button
 * becomes itemIndexChanged with its id. setItems reuses the existing buttons, trims or adds at the
 * end, and then restores the chosen position.
 */
#include "gui/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(QWidget *parent)
    : QGroupBox(parent)
    , m_group(new QButtonGroup(this))
    , m_layout(new QGridLayout(this))
{
    m_group->setExclusive(true);
    // idToggled fires for both the button going off and the one going on; only the checked one is
    // reported, so each change gives one signal.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit itemIndexChanged(id);
    });
}

TRadioGroup::TRadioGroup(const QString &title, const QStringList &items, QWidget *parent)
    : TRadioGroup(parent)
{
    setTitle(title);
    setItems(items);
}

void TRadioGroup::setItems(const QStringList &items)
{
    // Read before trimming, because deleting the checked button would lose the choice.
    const int chosen = itemIndex();
    while (m_buttons.size() > items.size()) {
        QRadioButton *b = m_buttons.takeLast();
        m_group->removeButton(b);
        delete b;
    }
    for (int i = 0; i < items.size(); ++i) {
        if (i >= m_buttons.size()) {
            auto *b = new QRadioButton(this);
            // The id equals the position, so checkedId() is the index itself; removing only from
            // the end keeps ids equal to positions.
            m_group->addButton(b, i);
            m_buttons.append(b);
        }
        m_buttons[i]->setText(items.at(i));
    }
    relayout();
    // A choice past the new end stays unset, and itemIndex() then gives -1.
    if (chosen >= 0 && chosen < m_buttons.size())
        m_buttons[chosen]->setChecked(true);
}

QStringList TRadioGroup::items() const
{
    QStringList out;
    for (const QRadioButton *b : m_buttons)
        out << b->text();
    return out;
}

QRadioButton *TRadioGroup::button(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

int TRadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

void TRadioGroup::setItemIndex(int index)
{
    if (index >= 0 && index < m_buttons.size()) {
        m_buttons[index]->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its last button; lift that for a moment.
    if (QAbstractButton *b = m_group->checkedButton()) {
        m_group->setExclusive(false);
        b->setChecked(false);
        m_group->setExclusive(true);
        // With exclusivity off, the unchecking toggles with checked false, which the constructor's
        // handler ignores, so -1 is emitted here by hand.
        emit itemIndexChanged(-1);
    }
}

void TRadioGroup::setColumns(int columns)
{
    m_columns = qMax(1, columns);
    relayout();
}

void TRadioGroup::relayout()
{
    for (QRadioButton *b : m_buttons)
        m_layout->removeWidget(b);
    // Rounding-up division: 7 buttons in 3 columns give 3 rows, so button 4 goes to row 4%3=1,
    // column 4/3=1. With no buttons rows is 0, and the guards avoid dividing by it.
    const int rows = (int(m_buttons.size()) + m_columns - 1) / m_columns;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_layout->addWidget(m_buttons[i], rows ? i % rows : 0, rows ? i / rows : 0);
}
