#pragma once

#include <QGroupBox>
#include <QStringList>
#include <QVector>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

// A titled group of radio buttons chosen by position: the items are texts, one
// button each, and itemIndex() is the chosen position (-1 when none). Forms
// store the index in settings, so the order of the items is their meaning.
// The translator fills the items from a form's "%dS" key.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget *parent = nullptr);
    TRadioGroup(const QString &title, const QStringList &items, QWidget *parent = nullptr);

    // Replaces the buttons; the chosen position is kept when it still exists.
    void setItems(const QStringList &items);
    QStringList items() const;
    int count() const { return int(m_buttons.size()); }
    QRadioButton *button(int index) const;

    int itemIndex() const;
    void setItemIndex(int index);

    // Buttons are laid out top to bottom in this many columns.
    int columns() const { return m_columns; }
    void setColumns(int columns);

signals:
    void itemIndexChanged(int index);

private:
    void relayout();

    QButtonGroup *m_group;
    QGridLayout *m_layout;
    QVector<QRadioButton *> m_buttons;
    int m_columns = 1;
};
