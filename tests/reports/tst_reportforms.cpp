/*
 * Drives the issued-card query, guest search, statistics and data export windows through their own
 * controls and checks what each one lists, exports, prints and prompts. Every test builds a fresh
 * embedded SQLite database and fills it with the same three rooms, three cards and two stays. init
 * pins the clock to now() and routes every prompt to a ScriptedPrompt. This lets a test queue
 * answers and file names and afterwards read back what was shown. Spreadsheets written by a window
 * are read back through xlsxCells. rawHeadings checks that grid headings come from the language
 * file.
 */
#include "../cards/CardTestDb.h"
#include "ReportTestTools.h"
#include "support/PromptLog.h"

#include "core/Clock.h"
#include "core/Prompt.h"
#include "gui/RadioGroup.h"
#include "reports/ui/CheckGuestInRecord_Unit.h"
#include "reports/ui/DataExport_Unit.h"
#include "reports/ui/MC_R_Unit.h"
#include "reports/ui/PrintReport.h"
#include "reports/ui/ReportGrid.h"
#include "reports/ui/Stat_Unit.h"
#include "roomboard/RoomQueries.h"
#include "shell/Logon.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

// The query, statistics and export windows driven through their controls on
// the embedded database, with the clock at 2024-05-02 10:00. With
// LOCKDESK_SCREENSHOT_DIR set, each window is saved there in English and
// Chinese.
class TestReportForms : public QObject
{
    Q_OBJECT

private:
    // The one instant every window sees as the present: the stays and cards in fill() are placed
    // around it, so "today" filters pick up the 2024-05-02 rows.
    static QDateTime now() { return QDateTime(QDate(2024, 5, 2), QTime(10, 0)); }

    // Saves a window as a PNG only when the screenshot folder is set; otherwise it returns before
    // showing anything, so tests run without screens leave no files.
    static void shot(QWidget *w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("LOCKDESK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        // Showing and then processing events lets the window lay itself out before grab(), so the
        // image holds the real layout and not an unsized widget.
        w->show();
        QCoreApplication::processEvents();
        QVERIFY(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    static QVariant t(const char *s)
    {
        // Parses a literal in the dialect's own date format and hands back the value the database
        // expects, so the same literals work for the embedded database in every test.
        return Dialect::dateValue(QDateTime::fromString(QLatin1String(s), Dialect::dateFormat()));
    }

    // Every column of a grid is headed by the language file (the grid's tag
    // in its window's section), not by its field; empty when all are.
    static QString rawHeadings(const ReportGrid *g)
    {
        // The window's object name is its section in the language file, and the grid's "tag"
        // property plus "T" is the key. The key's value is one comma-separated list of headings,
        // in column order.
        const QString section = g->window()->objectName();
        const QStringList expected =
            Language().ReadKey(section, g->property("tag").toString() + QLatin1Char('T')).split(QLatin1Char(','));
        QStringList raw;
        for (int c = 0; c < g->model()->columnCount(); ++c) {
            const QString heading = g->model()->headerData(c, Qt::Horizontal).toString();
            // expected.value(c) gives an empty string past the end of the list, so a grid with
            // more columns than listed headings reports each extra column. For example, a
            // 13-column grid against 12 headings reports column 12.
            if (heading.isEmpty() || heading != expected.value(c))
                raw << QStringLiteral("%1 column %2: %3").arg(g->objectName()).arg(c).arg(heading);
        }
        return raw.join(", ");
    }

    // Seeds three rooms, two of room type 1 and one of type 2, then three cards and two stays. The
    // statistics, search and export counts in the tests below all depend on these rows.
    static void fill(CardTestDb &db)
    {
        db.addRoom(101, 1, 1, 1, 0, {}, {}, 1);
        db.addRoom(102, 1, 1, 1, 0, {}, {}, 1);
        db.addRoom(201, 2, 1, 1, 0, {}, {}, 2);
        // Fixed titles and short forms for both room types; the statistics chart's axis reads the
        // short forms "SGL" and "DBL".
        db.exec(QStringLiteral("update roomtype set title = ?, logogram = ? where ID = ?"),
                {QStringLiteral("Single room"), QStringLiteral("SGL"), 1});
        db.exec(QStringLiteral("update roomtype set title = ?, logogram = ? where ID = ?"),
                {QStringLiteral("Double room"), QStringLiteral("DBL"), 2});
        // One parameterised insert reused for all three cards; the ten placeholders are, in order:
        // room, card number, card type, start, end, holder, input time, card status, guest code
        // and explain.
        const QString sql = QStringLiteral(
            "insert into makecardrecord (room, rom, building, floor, district, cardtype, makeuser, starttime, "
            "endtime, holder, inputtime, cardstatus, GuestCode, explain) "
            "values (?, ?, 1, 1, 1, ?, 'SYSTEM', ?, ?, ?, ?, ?, ?, ?)");
        // O'Brien's guest card (type 4) made today in room 101, with a guest code and an
        // apostrophe in the name to exercise quoting.
        db.exec(sql, {101, "0A0B0C01", 4, t("2024-05-02 08:00:00"), t("2024-05-04 12:00:00"), "O'Brien",
                      t("2024-05-02 08:00:00"), 0, "P-1", ""});
        // A type 2 card held by "Maid" with no guest code and a remark; it is the one left when
        // the staff box is ticked.
        db.exec(sql, {102, "0A0B0C02", 2, t("2024-05-02 09:00:00"), t("2025-05-02 00:00:00"), "Maid",
                      t("2024-05-02 09:00:00"), 0, "", "Housekeeping"});
        // Ann's card in room 201, made the day before the clock's day and ending at 09:30 today,
        // before the pinned 10:00.
        db.exec(sql, {201, "0A0B0C03", 4, t("2024-05-01 12:00:00"), t("2024-05-02 09:30:00"), "Ann",
                      t("2024-05-01 12:00:00"), 1, "P-2", ""});
        const QString stay = QStringLiteral("insert into guestinrecord (guestname, room, rom, guestintime, "
                                            "guestleaveTime, leavetime, enoverride, inputuser, inputtime) "
                                            "values (?, ?, ?, ?, ?, ?, ?, 'SYSTEM', ?)");
        // O'Brien's stay has no leave time yet, which makes it the only in-house stay.
        db.exec(stay, {"O'Brien", 101, "0A0B0C01", t("2024-05-02 08:00:00"), t("2024-05-04 12:00:00"), QVariant(), 0,
                       t("2024-05-02 08:00:00")});
        // O'Brien's room shows occupied on the board.
        db.exec(QStringLiteral("update roominfo set roomstate = 5 where room = 101"));
        // Ann's stay left at 09:30 today, so it appears only when the filter includes stays that
        // have ended.
        db.exec(stay, {"Ann", 201, "0A0B0C03", t("2024-05-02 00:00:00"), t("2024-05-02 12:00:00"),
                       t("2024-05-02 09:30:00"), 1, t("2024-05-02 00:00:00")});
    }

    // Switches the global language ID, the language file and the cached lookup titles together.
    // Card type titles read through dm() follow the chosen language only once the titles are
    // refreshed.
    void setLanguage(CardTestDb &db, int id)
    {
        LockSystemInfo.LanguageID = id;
        Language().SetLanguageID(id);
        QVERIFY(RefreshLookupTitles(db.db(), CurrentLookupTitles(), false));
    }

    // Replaced on every init; tests queue answers and file names on it and read back what it was
    // asked to show.
    std::shared_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<ScopedPrompt> m_scope;
    std::unique_ptr<Clock::ScopedNow> m_now;

private slots:
    // Each test gets its own prompt log and a pinned clock, so a prompt count or a "today" filter
    // never carries over from the test before.
    void init()
    {
        m_prompt = std::make_shared<ScriptedPrompt>();
        m_scope = std::make_unique<ScopedPrompt>(m_prompt);
        m_now = std::make_unique<Clock::ScopedNow>([] { return now(); });
    }
    // Releases the clock first and then the prompt scope, the reverse of the order init installed
    // them.
    void cleanup()
    {
        m_now.reset();
        m_scope.reset();
    }

    void issuedCards()
    {
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        LockSystemInfo.LSet = true;
        LockSystemInfo.HotelName = QStringLiteral("Grand Hotel");
        setLanguage(db, 1033);
        fill(db);

        // The window loads its list on construction, so the checks below run before any control is
        // touched.
        TMC_R_From w;
        // Every type but the authorisation and blank cards; "all" last and chosen.
        QStringList items;
        for (int i = 0; i < w.CardType_CB->count(); ++i)
            items << w.CardType_CB->itemText(i);
        // GetValue(93) is the "all" entry; it is last in the list and already selected.
        QCOMPARE(items.last(), Language().GetValue(93));
        QCOMPARE(w.CardType_CB->currentIndex(), items.size() - 1);
        QVERIFY(!items.contains(dm().GetCardTypeTitle(1)));
        QVERIFY(items.contains(dm().GetCardTypeTitle(4)));
        // Only the two cards made on the clock's day are listed at first, in 13 columns.
        QCOMPARE(w.DBGrid1->count(), 2);
        QCOMPARE(w.DBGrid1->model()->columnCount(), 13);
        QVERIFY2(rawHeadings(w.DBGrid1).isEmpty(), qPrintable(rawHeadings(w.DBGrid1)));
        // The first label in the status bar shows the current row over the row count, so selecting
        // row 1 turns "1/2" into "2/2".
        auto *panel = w.StatusBar1->findChildren<QLabel *>().value(0);
        QVERIFY(panel);
        QCOMPARE(panel->text(), QStringLiteral("Records: 1/2"));
        w.DBGrid1->selectRow(1);
        QCOMPARE(panel->text(), QStringLiteral("Records: 2/2"));

        // Choosing a type, then the staff box: back to all types, list greyed.
        w.CardType_CB->setCurrentIndex(int(items.indexOf(dm().GetCardTypeTitle(4))));
        // Of today's two cards only O'Brien's is of type 4.
        QCOMPARE(w.DBGrid1->count(), 1);
        w.CheckBox_Staff->click();
        QVERIFY(!w.CardType_CB->isEnabled());
        // Ticking the staff box resets the type to "all" and disables the list, leaving only the
        // Maid's card.
        QCOMPARE(w.CardType_CB->currentIndex(), items.size() - 1);
        QCOMPARE(w.DBGrid1->count(), 1);
        QCOMPARE(w.Rom(), QStringLiteral("0A0B0C02"));
        w.CheckBox_Staff->click();
        QVERIFY(w.CardType_CB->isEnabled());
        // Moving the start date back one day brings in Ann's card from 2024-05-01, for three rows.
        w.DateStart_Dtp->setDate(QDate(2024, 5, 1));
        QCOMPARE(w.DBGrid1->count(), 3);
        shot(&w, QStringLiteral("IssuedCards.ENU"));

        // Export with a hidden column: its heading only; the extension is added.
        w.DBGrid1->hideColumn(11);
        const QString file = db.home().file(QStringLiteral("cards"));
        // The file name is given without ".xlsx", so the export adds the extension and the file is
        // read back under the longer name.
        m_prompt->setNextFileName(file);
        w.BtnExportToExcel->click();
        int rows = 0;
        const QHash<QString, XlsxCell> cells = xlsxCells(file + QStringLiteral(".xlsx"), &rows);
        // One heading row plus three data rows; the first data row holds Ann's card.
        QCOMPARE(rows, 4);
        QCOMPARE(cells.value("L1").value, QStringLiteral("Explain"));
        QVERIFY(!cells.contains("L3"));
        QCOMPARE(cells.value("B2").value, QStringLiteral("0A0B0C03"));

        // Print: the preview opens over the window with the rows.
        bool previewed = false;
        // Button1->click() blocks inside the preview's modal loop, so the check is queued to run
        // once that loop is running. It finds the dialog, records it and rejects it so click()
        // returns.
        QTimer::singleShot(0, this, [&] {
            auto *p = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
            previewed = p && p->objectName() == QLatin1String("PrintPreview");
            if (p) {
                p->resize(1000, 700);
                shot(p, QStringLiteral("IssuedCardsPreview.ENU"));
                p->reject();
            }
        });
        w.Button1->click();
        QVERIFY(previewed);

        // Outside picker mode a double-click keeps the window open.
        w.show();
        // The double-click is emitted directly on the grid's signal; without picker mode the
        // window neither closes nor prompts.
        emit w.DBGrid1->doubleClicked(w.DBGrid1->model()->index(0, 0));
        QVERIFY(w.isVisible());
        QVERIFY2(m_prompt->shown().isEmpty(), shownLog(*m_prompt));

        // A second window built after the language switch is screenshotted in that language.
        // English is set back afterwards because the language is global state.
        setLanguage(db, 2052);
        TMC_R_From chs;
        shot(&chs, QStringLiteral("IssuedCards.CHS"));
        setLanguage(db, 1033);
    }

    // In picker mode a double-click accepts the dialog and Rom() returns the card number of the
    // selected row, here the Maid's card in row 1.
    void issuedCardPicker()
    {
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        fill(db);
        TMC_R_From w;
        w.enSelectCardNumber = true;
        w.show();
        w.DBGrid1->selectRow(1);
        emit w.DBGrid1->doubleClicked(w.DBGrid1->model()->index(1, 0));
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(w.Rom(), QStringLiteral("0A0B0C02"));
    }

    // Thousands of pages are laid out only when the operator agrees.
    void aLongListAsksBeforePrinting()
    {
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        // The recursive query counts i from 0 to 5000 inclusive, inserting 5001 cards with card
        // numbers formatted by printf.
        db.execDirect(QStringLiteral(
            "insert into makecardrecord (room, rom, cardtype, makeuser, holder, inputtime, cardstatus) "
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < 5000) "
            "select 101, printf('%08X', i), 4, 'SYSTEM', 'guest ' || i, '2024-05-02 08:00:00', 1 from n"));
        TMC_R_From w;
        QCOMPARE(w.DBGrid1->count(), 5001);
        // The queued Cancel answers the one question about the list's length; with it, no preview
        // should open.
        m_prompt->setNextAnswer(Prompt::Cancel);
        bool previewed = false;
        // If a modal window did open, this queued check closes it and records that, so a wrong
        // result fails instead of hanging.
        QTimer::singleShot(0, this, [&] {
            if (auto *p = QApplication::activeModalWidget()) {
                previewed = true;
                p->close();
            }
        });
        w.Button1->click();
        QCoreApplication::processEvents();
        QVERIFY(!previewed);
        QCOMPARE(m_prompt->shown().size(), 1);
        // The question names the row count, 5001.
        QVERIFY2(m_prompt->shown().first().text.contains(QStringLiteral("5001")), shownLog(*m_prompt));
    }

    void guestSearch()
    {
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        LockSystemInfo.LSet = true;
        setLanguage(db, 1033);
        fill(db);

        // The second argument stands in for the room picker behind "..."; it always returns room
        // 201.
        TCheckGuestInRecord_Form w(nullptr, [](QWidget *) { return 201; });
        // Today's stays, in house only.
        QCOMPARE(w.GuestInRecord_DBGrid->count(), 1);
        QVERIFY2(rawHeadings(w.GuestInRecord_DBGrid).isEmpty(), qPrintable(rawHeadings(w.GuestInRecord_DBGrid)));
        QCOMPARE(w.GuestInRecord_DBGrid->value(0, QStringLiteral("GuestName")).toString(), QStringLiteral("O'Brien"));
        QVERIFY(!w.CheckBox3->isEnabled());
        QVERIFY(!w.Input_Start_Date_GL->isEnabled());

        // Index 1 adds stays that have ended, bringing in Ann's; the checkbox enables the
        // leave-date range, which narrows the list back to one.
        w.RecordFilter_RG->setItemIndex(1);
        QVERIFY(w.CheckBox3->isEnabled());
        w.Find_Bt->click();
        QCOMPARE(w.GuestInRecord_DBGrid->count(), 2);
        w.CheckBox3->setChecked(true);
        QVERIFY(w.Start_Date_GL->isEnabled());
        w.Find_Bt->click();
        QCOMPARE(w.GuestInRecord_DBGrid->count(), 1);
        // Greyed out by "in house", the ticked box no longer filters.
        w.RecordFilter_RG->setItemIndex(0);
        QVERIFY(!w.Start_Date_GL->isEnabled());
        w.Find_Bt->click();
        QCOMPARE(w.GuestInRecord_DBGrid->count(), 1);
        QCOMPARE(w.GuestInRecord_DBGrid->value(0, QStringLiteral("GuestName")).toString(), QStringLiteral("O'Brien"));

        // Only digits go into the room box; "..." takes the picked room.
        QTest::keyClicks(w.E_RoomNo, QStringLiteral("1a0b1"));
        // Typing "1a0b1" keeps only the digits, giving "101".
        QCOMPARE(w.E_RoomNo->text(), QStringLiteral("101"));
        w.SpeedButton1->click();
        QCOMPARE(w.E_RoomNo->text(), QStringLiteral("201"));
        w.E_RoomNo->clear();
        // The lower-case "o'b" still finds O'Brien, so the name match ignores case and takes an
        // apostrophe.
        QTest::keyClicks(w.E_GuestName, QStringLiteral("o'b"));
        w.Find_Bt->click();
        QCOMPARE(w.GuestInRecord_DBGrid->count(), 1);
        QCOMPARE(w.StatusPanel->text(), QStringLiteral("Records: 1/1"));

        // Reversed dates: told, and the list stays.
        w.Start_Date_GI->setDate(QDate(2024, 5, 3));
        w.Find_Bt->click();
        QCOMPARE(m_prompt->shown().size(), 1);
        QCOMPARE(m_prompt->shown().first().text, Language().GetValue(250));
        QCOMPARE(w.GuestInRecord_DBGrid->count(), 1);
        // Restores a valid range and the wider filter, so the screenshot shows a filled list.
        w.Start_Date_GI->setDate(now().date());
        w.E_GuestName->clear();
        w.RecordFilter_RG->setItemIndex(1);
        w.Find_Bt->click();
        shot(&w, QStringLiteral("GuestSearch.ENU"));

        setLanguage(db, 2052);
        TCheckGuestInRecord_Form chs;
        shot(&chs, QStringLiteral("GuestSearch.CHS"));
        setLanguage(db, 1033);
    }

    void statistics()
    {
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        LockSystemInfo.LSet = true;
        LockSystemInfo.HotelName = QStringLiteral("Grand Hotel");
        setLanguage(db, 1033);
        fill(db);

        // The window opens on its first tab, the occupancy chart, which is built on construction.
        Tfrm_stat w;
        QCOMPARE(w.PageControl1->currentIndex(), 0);
        // Every type with rooms: SGL 2 rooms, 1 occupied; DBL 1 room, 0.
        auto *series = qobject_cast<QBarSeries *>(w.DBChart1->chart()->series().value(0));
        QVERIFY(series);
        QCOMPARE(series->barSets().size(), 2);
        QCOMPARE(series->barSets()[0]->label(), Language().GetValue(127));
        QCOMPARE(series->barSets()[1]->label(), Language().GetValue(128));
        QCOMPARE(series->barSets()[0]->at(0), 2.0);
        QCOMPARE(series->barSets()[1]->at(0), 1.0);
        QCOMPARE(series->barSets()[1]->at(1), 0.0);
        // The occupied rooms are those the board's legend counts.
        QCOMPARE(series->barSets()[1]->sum(), double(CountRoomsInState(Engross, db.db())));
        // The title starts with the hotel name followed by two spaces and the chart's heading.
        QVERIFY(w.DBChart1->chart()->title().startsWith(QStringLiteral("Grand Hotel  Room occupancy")));
        auto *x = qobject_cast<QBarCategoryAxis *>(w.DBChart1->chart()->axes(Qt::Horizontal).value(0));
        QCOMPARE(x->categories(), (QStringList{"SGL", "DBL"}));

        // The period: every room type listed; the detail follows the row.
        w.PageControl1->setCurrentIndex(1);
        w.dtpBegDateTime->setDate(QDate(2024, 5, 1));
        w.BitBtn3->click();
        QCOMPARE(w.DBGrid1->count(), 4);
        QCOMPARE(w.DBGrid2->count(), 1);
        QCOMPARE(w.DBGrid2->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Guest name"));
        // Every grid is headed in the operator's language, not by its fields.
        for (ReportGrid *g : {w.DBGrid1, w.DBGrid2, w.DBGrid3, w.DBGrid4})
            QVERIFY2(rawHeadings(g).isEmpty(), qPrintable(rawHeadings(g)));
        // Selecting a row of the upper grid refills the detail grid; row 1 shows Ann's card.
        w.DBGrid1->selectRow(1);
        QCOMPARE(w.DBGrid2->value(0, QStringLiteral("Rom")).toString(), QStringLiteral("0A0B0C03"));
        // The check-out column holds the card's end, not its remark.
        QCOMPARE(w.DBGrid2->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Check-out date"));
        // Ann's card ends at 09:30, and the column headed "Check-out date" reads EndTime.
        QCOMPARE(Dialect::toDateTime(w.DBGrid2->value(0, QStringLiteral("EndTime"))),
                 QDateTime(QDate(2024, 5, 2), QTime(9, 30)));
        shot(&w, QStringLiteral("StatisticsPeriod.ENU"));

        // The ranking and its print.
        w.PageControl1->setCurrentIndex(2);
        // The ranking tab lists two holders; Return in the holder box filters by name, and "ann"
        // leaves one row, whose cards fill DBGrid4.
        QCOMPARE(w.DBGrid3->count(), 2);
        w.ectHolder->setText(QStringLiteral("ann"));
        QTest::keyClick(w.ectHolder, Qt::Key_Return);
        QCOMPARE(w.DBGrid3->count(), 1);
        QCOMPARE(w.DBGrid4->value(0, QStringLiteral("rom")).toString(), QStringLiteral("0A0B0C03"));
        TPrint ranking;
        // RankingReport fills a TPrint from the current ranking and returns false when nothing is
        // listed. Printing it to PDF and reading the text back checks the heading, the guest code
        // and the hotel name.
        QVERIFY(w.RankingReport(&ranking));
        const QString pdf = db.home().file(QStringLiteral("ranking.pdf"));
        QString error;
        QVERIFY2(ranking.PrintToPdf(pdf, &error), qPrintable(error));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("VIP Guest")) && text.contains(QStringLiteral("P-2")) &&
                     text.contains(QStringLiteral("Grand Hotel")),
                 qPrintable(text));
        // BitBtn4 searches for a holder no one has, which leaves the ranking empty; BitBtn5 brings
        // back both holders. Neither step shows a prompt.
        w.ectHolder->setText(QStringLiteral("nobody"));
        w.BitBtn4->click();
        QVERIFY(!w.RankingReport(&ranking));
        w.BitBtn5->click();
        QCOMPARE(w.DBGrid3->count(), 2);
        QVERIFY2(m_prompt->shown().isEmpty(), shownLog(*m_prompt));

        w.PageControl1->setCurrentIndex(0);
        shot(&w, QStringLiteral("Statistics.ENU"));
        setLanguage(db, 2052);
        Tfrm_stat chs;
        shot(&chs, QStringLiteral("Statistics.CHS"));
        setLanguage(db, 1033);
    }

    void dataExport()
    {
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        LockSystemInfo.LSet = true;
        setLanguage(db, 1033);
        fill(db);
        TDataExport_Form w;
        w.show();
        // Which grid is exported follows the radio group: index 0 gives the card grid with all
        // three cards, and index 1 shows the stay grid and hides the other.
        QCOMPARE(w.exportGrid(), w.DBGrid1);
        QCOMPARE(w.DBGrid1->count(), 3);
        w.RadioGroup1->setItemIndex(1);
        QCOMPARE(w.exportGrid(), w.DBGrid2);
        QVERIFY(w.DBGrid2->isVisible() && !w.DBGrid1->isVisible());
        QCOMPARE(w.DBGrid2->count(), 1);
        for (ReportGrid *g : {w.DBGrid1, w.DBGrid2})
            QVERIFY2(rawHeadings(g).isEmpty(), qPrintable(rawHeadings(g)));
        // Here the name already ends in ".xlsx", so it is read back as given.
        const QString file = db.home().file(QStringLiteral("guests.xlsx"));
        m_prompt->setNextFileName(file);
        w.BtnExportToExcel->click();
        int rows = 0;
        const QHash<QString, XlsxCell> cells = xlsxCells(file, &rows);
        // The heading plus the one stay row, with O'Brien in the first cell.
        QCOMPARE(rows, 2);
        QCOMPARE(cells.value("A2").value, QStringLiteral("O'Brien"));
        shot(&w, QStringLiteral("DataExport.ENU"));
        QVERIFY2(m_prompt->shown().isEmpty(), shownLog(*m_prompt));
        // The window closes from its own button.
        w.btnClose->click();
        QVERIFY(!w.isVisible());
    }
};

// Provides main(), which creates the QApplication that the windows, grabs and modal loops need.
QTEST_MAIN(TestReportForms)
#include "tst_reportforms.moc"
