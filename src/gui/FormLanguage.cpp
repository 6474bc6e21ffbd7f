/*
 * Applies a form's translatable texts from the current language file, and captures them back into
 * it. SetForm reads the form's section and, for each object taggedObjects returns, assigns the C,
 * T and S keys through setCaption, setColumns and setItems. FormLanguageValues reads the same
 * three kinds back through captionOf, columnsOf and itemsOf in the same key format, and LoadForm
 * writes them. The has* predicates are tested independently, so one object can take several keys,
 * e.g. a group box of radio buttons takes both C and S. A missing file goes through a replaceable
 * terminate handler, and TCaptureShortcut runs LoadForm from a key chord after a code check.
 */
#include "gui/FormLanguage.h"

#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "gui/QtTranslation.h"
#include "gui/RadioGroup.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdlib>

namespace {

// Tags outside this range count as untagged: a tag of 5 or 10000 gives 0 from tagOf and no keys.
constexpr int FirstTag = 1000;
constexpr int LastTag = 9999;
const char *const TagProperty = "tag";
const QString TitleKey = QStringLiteral("Title");
const QString MissingFileCaption = QStringLiteral("warning");
const QString MissingFileText = QStringLiteral("Language file not exist");
// The capture prompt's boxes look like an ordinary file error on purpose.
const QString CaptureBoxCaption = QStringLiteral("提示");
const QString CaptureBoxText = QStringLiteral("文件不存在，请重新选择！");
const QString CaptureCodeCaption = QStringLiteral("验证 ");
const QString CaptureCodePrompt = QStringLiteral("请输入验证码:");
// One separator serves both column titles and items, so a single title or item cannot itself
// contain a comma.
const QChar ListSeparator = QLatin1Char(',');

void terminateProgram()
{
    // Without an application object there is no event loop to end, so the process exits directly.
    if (!QCoreApplication::instance())
        std::exit(EXIT_FAILURE);
    // Ends every running event loop now, and the main loop also when it has
    // not been entered yet (exec() would otherwise forget the request).
    QCoreApplication::exit(EXIT_FAILURE);
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(EXIT_FAILURE); });
}

TerminateHandler &terminateHandler()
{
    // Created on first use and reused afterwards; SetLanguageFileMissingHandler replaces its
    // content.
    static TerminateHandler handler = terminateProgram;
    return handler;
}

int tagOf(const QObject *o)
{
    bool ok = false;
    // A missing property converts with ok false, which yields 0, the same as an out-of-range tag.
    const int tag = o->property(TagProperty).toInt(&ok);
    return ok && tag >= FirstTag && tag <= LastTag ? tag : 0;
}

// True when o is part of form itself and not of another window that happens to
// be its child (a dialog parented to the form has its own section).
bool belongsTo(const QObject *o, const QWidget *form)
{
    // The walk starts at o itself and goes up. Another window on the way, other than a menu, ends
    // it, e.g. a button inside a dialog parented to the form reaches the dialog first and gives
    // false.
    for (const QObject *p = o; p; p = p->parent()) {
        if (p == form)
            return true;
        const auto *w = qobject_cast<const QWidget *>(p);
        if (w && w->isWindow() && !qobject_cast<const QMenu *>(w))
            return false;
    }
    return false;
}

// A page of a QTabWidget: the page widget sits in the tab widget's stack.
QTabWidget *tabWidgetOfPage(QObject *o, int *index)
{
    auto *page = qobject_cast<QWidget *>(o);
    if (!page)
        return nullptr;
    // A QTabWidget keeps its pages in an internal QStackedWidget, so the chain is page, stack, tab
    // widget. An index of -1 rejects a stack the tab widget does not list.
    auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget());
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    if (!tabs)
        return nullptr;
    *index = tabs->indexOf(page);
    return *index >= 0 ? tabs : nullptr;
}

QList<QRadioButton *> radioButtonsOf(QObject *o)
{
    // A TRadioGroup is handled as a whole through items(), and a plain group box only counts when
    // its radio buttons are direct children.
    if (!qobject_cast<QGroupBox *>(o) || qobject_cast<TRadioGroup *>(o))
        return {};
    return o->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
}

// ---- "%dC" -----------------------------------------------------------------

bool hasCaption(QObject *o)
{
    int index = 0;
    // The index is not used here; only whether the object is a tab page matters.
    return qobject_cast<QAction *>(o) || qobject_cast<QMenu *>(o) || qobject_cast<QAbstractButton *>(o) ||
           qobject_cast<QLabel *>(o) || qobject_cast<QGroupBox *>(o) || tabWidgetOfPage(o, &index);
}

QString captionOf(QObject *o)
{
    int index = 0;
    // captionOf and setCaption test the types in the same order, so reading and writing a caption
    // always use the same property.
    if (auto *a = qobject_cast<QAction *>(o))
        return a->text();
    if (auto *m = qobject_cast<QMenu *>(o))
        return m->title();
    if (auto *b = qobject_cast<QAbstractButton *>(o))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(o))
        return l->text();
    if (auto *g = qobject_cast<QGroupBox *>(o))
        return g->title();
    if (QTabWidget *t = tabWidgetOfPage(o, &index))
        return t->tabText(index);
    return {};
}

void setCaption(QObject *o, const QString &text)
{
    int index = 0;
    if (auto *a = qobject_cast<QAction *>(o))
        a->setText(text);
    else if (auto *m = qobject_cast<QMenu *>(o))
        m->setTitle(text);
    else if (auto *b = qobject_cast<QAbstractButton *>(o))
        b->setText(text);
    else if (auto *l = qobject_cast<QLabel *>(o))
        l->setText(text);
    else if (auto *g = qobject_cast<QGroupBox *>(o))
        g->setTitle(text);
    else if (QTabWidget *t = tabWidgetOfPage(o, &index))
        t->setTabText(index, text);
}

// ---- "%dT" -----------------------------------------------------------------

bool hasColumns(QObject *o)
{
    return qobject_cast<QTableView *>(o) || qobject_cast<QTreeView *>(o) || qobject_cast<QStatusBar *>(o);
}

QList<QLabel *> panelsOf(QStatusBar *bar)
{
    return bar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
}

QStringList columnsOf(QObject *o)
{
    QStringList out;
    // Status bar panels are its direct QLabel children. A view without a model yields no parts,
    // and so does any other object.
    if (auto *bar = qobject_cast<QStatusBar *>(o)) {
        for (QLabel *l : panelsOf(bar))
            out << l->text();
    } else if (auto *view = qobject_cast<QAbstractItemView *>(o); view && view->model()) {
        for (int c = 0; c < view->model()->columnCount(); ++c)
            out << view->model()->headerData(c, Qt::Horizontal).toString();
    }
    return out;
}

void setColumnText(QObject *o, int column, const QString &text)
{
    // A QTableWidget may have no header item for a column yet, so one is created. Other views set
    // the header through their model.
    if (auto *table = qobject_cast<QTableWidget *>(o)) {
        if (QTableWidgetItem *item = table->horizontalHeaderItem(column))
            item->setText(text);
        else
            table->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
    } else if (auto *tree = qobject_cast<QTreeWidget *>(o)) {
        tree->headerItem()->setText(column, text);
    } else if (auto *view = qobject_cast<QAbstractItemView *>(o); view && view->model()) {
        view->model()->setHeaderData(column, Qt::Horizontal, text);
    }
}

void setColumns(QObject *o, const QString &value)
{
    int count = 0;
    QList<QLabel *> panels;
    if (auto *bar = qobject_cast<QStatusBar *>(o)) {
        panels = panelsOf(bar);
        count = int(panels.size());
    } else if (auto *view = qobject_cast<QAbstractItemView *>(o); view && view->model()) {
        count = view->model()->columnCount();
    }
    // One part per column, in order; once the parts run out, every further
    // column gets the last one.
    QString rest = value;
    // For example, "A,B" over three columns gives "A" and rest "B", then "B" with no comma left,
    // then "B" again. An empty value gives every column the empty text.
    for (int c = 0; c < count; ++c) {
        QString part = rest;
        const int comma = rest.indexOf(ListSeparator);
        if (comma >= 0) {
            part = rest.left(comma);
            rest.remove(0, comma + 1);
        }
        // Panels are filled only for a status bar; for a view, count comes from its model.
        if (!panels.isEmpty())
            panels[c]->setText(part);
        else
            setColumnText(o, c, part);
    }
}

// ---- "%dS" -----------------------------------------------------------------

bool hasItems(QObject *o)
{
    return qobject_cast<QComboBox *>(o) || qobject_cast<QListWidget *>(o) || qobject_cast<TRadioGroup *>(o) ||
           qobject_cast<QTabWidget *>(o) || !radioButtonsOf(o).isEmpty();
}

QStringList itemsOf(QObject *o)
{
    QStringList out;
    if (auto *combo = qobject_cast<QComboBox *>(o)) {
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
    } else if (auto *list = qobject_cast<QListWidget *>(o)) {
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
    } else if (auto *group = qobject_cast<TRadioGroup *>(o)) {
        out = group->items();
    } else if (auto *tabs = qobject_cast<QTabWidget *>(o)) {
        for (int i = 0; i < tabs->count(); ++i)
            out << tabs->tabText(i);
    } else {
        for (QRadioButton *b : radioButtonsOf(o))
            out << b->text();
    }
    return out;
}

// The value becomes the list's text with every comma a line break: one item
// per line, and a final line break adds no empty item.
QStringList splitItems(const QString &value)
{
    // An empty value gives no items rather than one empty item. "a,b," gives a and b, while ","
    // gives a single empty item because only the last part is dropped.
    if (value.isEmpty())
        return {};
    QStringList items = value.split(ListSeparator);
    if (items.size() > 1 && items.constLast().isEmpty())
        items.removeLast();
    return items;
}

void setItems(QObject *o, const QString &value)
{
    const QStringList items = splitItems(value);
    if (auto *combo = qobject_cast<QComboBox *>(o)) {
        // The selection is kept while it is still in range. With current 3 and two new items it
        // becomes -1, no selection.
        const int current = combo->currentIndex();
        combo->clear();
        combo->addItems(items);
        combo->setCurrentIndex(current < items.size() ? current : -1);
    } else if (auto *list = qobject_cast<QListWidget *>(o)) {
        list->clear();
        list->addItems(items);
    } else if (auto *group = qobject_cast<TRadioGroup *>(o)) {
        group->setItems(items);
    } else if (auto *tabs = qobject_cast<QTabWidget *>(o)) {
        // The number of tabs stays fixed; a tab without an item gets the empty text from value(i).
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, items.value(i));
    } else {
        // The buttons of a plain group box are fixed by the form; they take
        // the items in order, and a button without an item gets the empty text.
        const QList<QRadioButton *> buttons = radioButtonsOf(o);
        for (int i = 0; i < buttons.size(); ++i)
            buttons[i]->setText(items.value(i));
    }
}

QList<QObject *> taggedObjects(QWidget *form)
{
    QList<QObject *> out;
    // The search is recursive, so it also finds actions and menus; belongsTo then drops objects
    // that sit under another window.
    for (QObject *o : form->findChildren<QObject *>())
        if (tagOf(o) && belongsTo(o, form))
            out << o;
    return out;
}

QString key(int tag, char kind)
{
    // key(1234, 'C') gives "1234C".
    return QString::number(tag) + QLatin1Char(kind);
}

}  // namespace

QString FormLanguageSection(const QWidget *form)
{
    // Only one leading T is removed, so TMainForm gives "MainForm" and TTest gives "Test".
    if (!form->objectName().isEmpty())
        return form->objectName();
    QString name = QString::fromLatin1(form->metaObject()->className());
    if (name.startsWith(QLatin1Char('T')))
        name.remove(0, 1);
    return name;
}

TerminateHandler SetLanguageFileMissingHandler(TerminateHandler handler)
{
    TerminateHandler previous = std::move(terminateHandler());
    // An empty handler restores terminateProgram, so a handler is always set.
    terminateHandler() = handler ? std::move(handler) : TerminateHandler(terminateProgram);
    return previous;
}

bool SetForm(QWidget *form)
{
    TxLanguage &language = Language();
    // The file is checked before anything else. false is returned even when the installed handler
    // returns, as a test handler may.
    if (!language.LanguageFileExists()) {
        Prompt::instance().message(MissingFileCaption, MissingFileText, Prompt::Warning, Prompt::Ok, Prompt::Ok);
        terminateHandler()();
        return false;
    }
    // The Qt translation follows the language even for a null or non-window widget, which then
    // gets no texts.
    FollowQtTranslation(language.LanguageID());
    if (!form || !form->isWindow())
        return true;
    const IniFile ini(language.LanguageFileName());
    const QString section = FormLanguageSection(form);
    // The title is assigned even when the key is missing, giving an empty title.
    form->setWindowTitle(ini.readString(section, TitleKey));
    for (QObject *o : taggedObjects(form)) {
        const int tag = tagOf(o);
        if (hasCaption(o))
            setCaption(o, ini.readString(section, key(tag, 'C')));
        if (hasColumns(o))
            setColumns(o, ini.readString(section, key(tag, 'T')));
        if (hasItems(o))
            setItems(o, ini.readString(section, key(tag, 'S')));
    }
    return true;
}

bool TranslateForm(QWidget *form)
{
    // While LSet is false the form keeps its fallback texts, and the file is not checked at all.
    if (!LockSystemInfo.LSet)
        return true;
    Language().SetLanguageID(LockSystemInfo.LanguageID);
    return SetForm(form);
}

QVector<QPair<QString, QString>> FormLanguageValues(QWidget *form)
{
    QVector<QPair<QString, QString>> values;
    QStringList seen;
    // The first value for a key wins: the title is added first, and when two objects share a tag
    // only the first one found is written.
    auto add = [&](const QString &k, const QString &v) {
        if (seen.contains(k))
            return;
        seen << k;
        values.append({k, v});
    };
    add(TitleKey, form->windowTitle());
    for (QObject *o : taggedObjects(form)) {
        const int tag = tagOf(o);
        if (hasCaption(o))
            add(key(tag, 'C'), captionOf(o));
        if (hasColumns(o))
            add(key(tag, 'T'), columnsOf(o).join(ListSeparator));
        if (hasItems(o))
            add(key(tag, 'S'), itemsOf(o).join(ListSeparator));
    }
    return values;
}

bool LoadForm(QWidget *form)
{
    const TxLanguage &language = Language();
    // Unlike SetForm, a missing file here only returns false, with no message and no termination.
    if (!form || !language.LanguageFileExists())
        return false;
    IniFile ini(language.LanguageFileName());
    if (!ini.writeStrings(FormLanguageSection(form), FormLanguageValues(form))) {
        // The message is captioned with Msg(0) and shows the file's own error text.
        Prompt::instance().error(language.Msg(0), ini.lastError());
        return false;
    }
    return true;
}

bool TCaptureShortcut::RunCapture(QWidget *window)
{
    Prompt &prompt = Prompt::instance();
    // Any answer other than Ok ends the capture before the code is asked for.
    if (prompt.message(CaptureBoxCaption, CaptureBoxText, Prompt::Warning, Prompt::Ok | Prompt::Cancel, Prompt::Ok) !=
        Prompt::Ok)
        return false;
    bool ok = false;
    // The code is entered in password mode; ok is false when the input is cancelled.
    const QString code = prompt.text(CaptureCodeCaption, CaptureCodePrompt, /*password=*/true, &ok);
    if (!ok || !CaptureCodeMatches(code))
        return false;
    return LoadForm(window);
}

bool TCaptureShortcut::eventFilter(QObject *watched, QEvent *event)
{
    // Returning false lets every other event through unchanged.
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is masked out, and the rest must be exactly Ctrl+Alt, so adding Shift does
    // not match.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() != Qt::Key_F12 || mods != (Qt::ControlModifier | Qt::AltModifier))
        return false;
    // The active window is preferred; the watched widget's window is used only when no window is
    // active.
    QWidget *window = QApplication::activeWindow();
    if (!window)
        if (auto *w = qobject_cast<QWidget *>(watched))
            window = w->window();
    if (!window)
        return false;
    // true is returned whatever RunCapture returns, so the chord is consumed and reaches no
    // widget.
    RunCapture(window);
    return true;
}
