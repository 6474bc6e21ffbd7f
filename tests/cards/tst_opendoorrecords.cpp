/*
 * Tests reading lock openings from a simulated data card or handset into the OpenDoorRecord table,
 * then filtering them by whole days and room, paging, clearing, and showing them in the window.
 * Most slots are data driven and run once per database engine from cardTestEngines. Each test
 * builds its card or handset state, installs a ScriptedPrompt through ScopedPrompt so every
 * message is recorded and every question gets a scripted answer, and then checks the rows through
 * the fetch functions and through a direct SQL count. A data card's records are given to the
 * simulated encoder as "room,kind,time,card" strings.
 */
#include "CardTestDb.h"
#include "SimulatedEncoder.h"
#include "handsets/SimDevices.h"
#include "support/PromptLog.h"

#include "cards/OpenDoorMessagePositions.h"
#include "cards/OpenDoorRecords.h"
#include "cards/ui/OpenDoorRecord_Unit.h"
#include "core/xLanguage.h"
#include "handsets/LMA.h"
#include "reports/ReportTable.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <QtTest>

#include <functional>
#include <utility>

// Openings of offline locks from a data card or a handset into the stored
// list, on both engines, with the simulated encoder and handset.
class TestOpenDoorRecords : public QObject
{
    Q_OBJECT

private:
    // Adds one row per pair from cardTestEngines, named by its second element and carrying the
    // first as "engine".
    static void engines()
    {
        QTest::addColumn<int>("engine");
        for (const auto &e : cardTestEngines())
            QTest::newRow(qPrintable(e.second)) << e.first;
    }
    // Parses ISO text, and gives an invalid QDateTime on malformed input, which would make any
    // comparison fail.
    static QDateTime at(const char *text) { return QDateTime::fromString(QLatin1String(text), Qt::ISODate); }
    // Counts rows straight from the table, bypassing FetchOpenDoorRecords, so the check does not
    // depend on the code under test.
    static int stored(const CardTestDb &db)
    {
        return db.value(QStringLiteral("SELECT count(*) FROM OpenDoorRecord")).toInt();
    }
    // Fetches from offset 0 with room for 1000 rows. On failure it only warns and returns the rows
    // it has, so the caller's size comparison reports the fault.
    static QVector<OpenDoorListRow> list(const OpenDoorFilter &f = {})
    {
        QVector<OpenDoorListRow> rows;
        QString error;
        if (!FetchOpenDoorRecords(f, 0, 1000, &rows, &error))
            qWarning("%s", qPrintable(error));
        return rows;
    }
    // Each record becomes a "--record" argument after "data d", the keycard command that lays the
    // data card out.
    static void dataCard(const SimulatedEncoder &enc, const QStringList &records)
    {
        QStringList args{QStringLiteral("data"), QStringLiteral("d")};
        for (const QString &r : records)
            args << QStringLiteral("--record") << r;
        enc.keycard(args);
    }
    // Produces rooms 101 to 105 with kind 4, one per day from 1 to 5 May at 08:30. For example, i
    // = 3 gives "103,4,2024-05-03T08:30,0A0B0C03". The fourth record, room 104, is the one the
    // refusing trigger aims at.
    static QStringList fiveRecords()
    {
        QStringList r;
        for (int i = 1; i <= 5; ++i)
            r << QStringLiteral("%1,4,2024-05-0%2T08:30,0A0B0C0%2").arg(100 + i).arg(i);
        return r;
    }

private slots:
    void dataCardRows_data() { engines(); }
    void dataCardRows()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("d"), QStringLiteral("0A0B0C0D"));
        dataCard(enc,
                 {QStringLiteral("780,4,2024-05-01T08:30,4D3C2B1A"), QStringLiteral("101,2,2024-05-02T23:59,FFFFFFFF"),
                  QStringLiteral("101,5,2024-05-03T00:00,01020304")});
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);

        const OpenDoorReadResult r = ReadDataCardOpenings(*prompt);
        QVERIFY2(r.Ok, shownLog(*prompt));
        QCOMPARE(r.Stored, 3);
        QVERIFY2(prompt->shown().isEmpty(), shownLog(*prompt));  // success says nothing

        const QVector<OpenDoorListRow> rows = list();
        QCOMPARE(rows.size(), 3);
        // In this data the rows come back in opening order: index 0 is the 1 May opening, and
        // offset 2 below returns the 3 May one.
        QCOMPARE(rows[0].Room, 780);  // high 3, low 12
        QCOMPARE(rows[0].Rom, QStringLiteral("4D3C2B1A"));
        QCOMPARE(rows[0].KeyID, 4);
        QCOMPARE(rows[0].KeyKind, QStringLiteral("4"));  // the key kind's name from KeyKindTable
        QCOMPARE(rows[0].OpenTime, at("2024-05-01T08:30:00"));
        QCOMPARE(rows[1].Rom, QStringLiteral("00000000"));  // kind 2 carries no card number

        // Whole days: the last minute of the 2nd is in, midnight of the 3rd is not.
        struct Case
        {
            const char *from, *to;
            int room, count;
        };
        // Tracing the three records: 2 May alone holds only the 23:59 opening, giving 1. 1 to 2
        // May gives 2. 3 May holds only the midnight opening, giving 1. Room 101 over three days
        // matches both of its openings, giving 2. 4 to 9 May gives 0. A room of -1 leaves rooms
        // unfiltered, since those counts include room 780.
        const Case cases[] = {{"2024-05-02", "2024-05-02", -1, 1},
                              {"2024-05-01", "2024-05-02", -1, 2},
                              {"2024-05-03", "2024-05-03", -1, 1},
                              {"2024-05-01", "2024-05-03", 101, 2},
                              {"2024-05-04", "2024-05-09", -1, 0}};
        for (const Case &c : cases) {
            // The leading true ticks the date range on.
            OpenDoorFilter f{true, QDate::fromString(QLatin1String(c.from), Qt::ISODate),
                             QDate::fromString(QLatin1String(c.to), Qt::ISODate), c.room};
            QString error;
            // The count and the listed rows must agree for every filter.
            QCOMPARE(CountOpenDoorRecords(f, &error), c.count);
            QCOMPARE(list(f).size(), c.count);
        }
        // Unticked, every row; pages follow one another.
        QString error;
        QCOMPARE(CountOpenDoorRecords({}, &error), 3);
        QVector<OpenDoorListRow> page;
        // Offset 2 with a limit of 10 leaves only the third row.
        QVERIFY(FetchOpenDoorRecords({}, 2, 10, &page, &error));
        QCOMPARE(page.size(), 1);
        QCOMPARE(page[0].OpenTime, at("2024-05-03T00:00:00"));
    }

    // A card taken off after three of five records stores nothing; laid on
    // again, the whole set is stored once.
    void cardTakenOffMidRead_data() { engines(); }
    void cardTakenOffMidRead()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("d"), QStringLiteral("0A0B0C0D"));
        dataCard(enc, fiveRecords());
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);

        // The callback receives the number of records read so far. Blanking CurrentCard at 3 takes
        // the card off the encoder in the middle of the read.
        OpenDoorReadResult r = ReadDataCardOpenings(*prompt, [&](int done) {
            if (done == 3)
                enc.setSetting(QStringLiteral("Encoder"), QStringLiteral("CurrentCard"), QString());
        });
        QVERIFY(!r.Ok);
        QCOMPARE(r.Status, int16_t(KW_NoCard));
        QCOMPARE(stored(db), 0);
        QCOMPARE(prompt->shownTexts(), QStringList{Language().MakeCardText(KW_NoCard)});

        // The same card goes back on, and the full set of five is stored by a single read.
        enc.place(QStringLiteral("d"));
        r = ReadDataCardOpenings(*prompt);
        QVERIFY(r.Ok);
        QCOMPARE(stored(db), 5);

        // Not a data card: its text, nothing stored.
        enc.newCardOnEncoder(QStringLiteral("blank"));
        prompt->clear();
        r = ReadDataCardOpenings(*prompt);
        QVERIFY(!r.Ok);
        QCOMPARE(prompt->shown().size(), 1);
        QCOMPARE(stored(db), 5);
    }

    // A database that refuses the rows keeps none of them.
    void refusedStoreKeepsNothing()
    {
        // Runs on SQLite only, where the trigger syntax below applies. The trigger aborts the
        // insert for room 104, the fourth record, so a count of 0 shows that the earlier rows were
        // not kept either.
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("d"), QStringLiteral("0A0B0C0D"));
        dataCard(enc, fiveRecords());
        db.execDirect(QStringLiteral("CREATE TRIGGER no_fourth BEFORE INSERT ON opendoorrecord WHEN NEW.room = 104 "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        const OpenDoorReadResult r = ReadDataCardOpenings(*prompt);
        QVERIFY(!r.Ok);
        QCOMPARE(stored(db), 0);
        QVERIFY2(prompt->shownTexts().value(0).startsWith(Language().GetValue(MsgOpeningsNotStored)),
                 shownLog(*prompt));
    }

    void handset_data() { engines(); }
    void handset()
    {
        CARD_TEST_DB(db);
        SimDevices sim;
        // A handset is plugged into the simulated device folder, and TLMA talks to it through the
        // HID transport reading that folder.
        sim.plug(QStringLiteral("lma"), simhid::Kind::Handset);
        SimulatedHidTransport transport(sim.folder());
        TLMA lma(&transport);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);

        // No records: message 80 and nothing else.
        OpenDoorReadResult r = ReadHandsetOpenings(lma, *prompt);
        QVERIFY(!r.Ok);
        QCOMPARE(prompt->shownTexts(), QStringList{Language().GetValue(MsgHandsetNoRecords)});
        QCOMPARE(stored(db), 0);

        const QDateTime t = at("2024-05-06T07:08:00");
        // The card opened twice within the minute: two records of the log.
        QVector<simhid::LogRecord> log = {{QByteArray::fromHex("12345678"), 3, t},
                                          {QByteArray::fromHex("12345678"), 3, t},
                                          {QByteArray::fromHex("12345678"), 2, t.addSecs(60)}};
        sim.writeMemory(QStringLiteral("lma"), HandsetMemory::LogSlotBase, simhid::packLogSlot(1, 1201, 12, log));
        sim.set(QStringLiteral("lma"), {{QStringLiteral("log-count"), QStringLiteral("1")}});

        // "No" to 81: stored, and the handset keeps its records.
        prompt->clear();
        // Answering "No" to the clear question keeps the handset's count at 1.
        prompt->setNextAnswer(Prompt::No);
        r = ReadHandsetOpenings(lma, *prompt);
        QVERIFY2(r.Ok, shownLog(*prompt));
        QCOMPARE(r.Stored, 3);
        QVERIFY(!r.CountCleared);
        QCOMPARE(prompt->shownTexts(), QStringList{Language().GetValue(MsgClearHandsetCount)});
        QCOMPARE(lma.GetRoomCount(), 1);
        const QVector<OpenDoorListRow> rows = list();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].Room, 1201);
        QCOMPARE(rows[0].Rom, QStringLiteral("12345678"));
        QCOMPARE(rows[0].OpenTime, t);
        // The third record has kind 2, so its card number is stored as zeros.
        QCOMPARE(rows[2].Rom, QStringLiteral("00000000"));

        // A transfer that fails stores nothing and never asks 81.
        int blocks = 0;
        // On the 100th change the handset is forced to return status 0xF2 once. This breaks the
        // transfer part-way, so the store is skipped and the clear question is never reached.
        lma.SetOnChange([&] {
            if (++blocks == 100)
                sim.set(QStringLiteral("lma"), {{QStringLiteral("force-status"), QStringLiteral("0xF2")},
                                                {QStringLiteral("force-count"), QStringLiteral("1")}});
        });
        prompt->clear();
        r = ReadHandsetOpenings(lma, *prompt);
        QVERIFY(!r.Ok);
        QCOMPARE(stored(db), 3);
        QVERIFY(!prompt->shownTexts().contains(Language().GetValue(MsgClearHandsetCount)));
        QCOMPARE(lma.GetRoomCount(), 1);
        // The callback is removed so that the later reads are not broken too.
        lma.SetOnChange({});

        // Pulled out after the store, while 81 is asked: the clear fails and the count stays.
        struct PulledOutAtQuestion : ScriptedPrompt
        {
            std::function<void()> pull;
            Button message(const QString &caption, const QString &text, Icon icon, Buttons buttons,
                           Button defaultButton) override
            {
                if (icon == Question && pull)
                    std::exchange(pull, {})();
                return ScriptedPrompt::message(caption, text, icon, buttons, defaultButton);
            }
        } pulled;
        pulled.pull = [&] { sim.set(QStringLiteral("lma"), {{QStringLiteral("fail-writes"), QStringLiteral("100")}}); };
        pulled.setNextAnswer(Prompt::Yes);
        r = ReadHandsetOpenings(lma, pulled);
        // The read succeeds with Stored at 0 because all three openings are already in the table,
        // while the refused writes leave CountCleared false.
        QVERIFY2(r.Ok, shownLog(pulled));
        QCOMPARE(r.Stored, 0);
        QVERIFY(!r.CountCleared);
        sim.set(QStringLiteral("lma"), {{QStringLiteral("fail-writes"), QStringLiteral("0")}});  // plugged in again
        QCOMPARE(lma.GetRoomCount(), 1);

        // Read again with one opening more since: only that one is new, and
        // "Yes" clears the count once the rows are in.
        log.append({QByteArray::fromHex("12345678"), 3, t.addSecs(120)});
        sim.writeMemory(QStringLiteral("lma"), HandsetMemory::LogSlotBase, simhid::packLogSlot(1, 1201, 12, log));
        prompt->setNextAnswer(Prompt::Yes);
        r = ReadHandsetOpenings(lma, *prompt);
        QVERIFY(r.Ok);
        QCOMPARE(r.Stored, 1);
        QVERIFY(r.CountCleared);
        QCOMPARE(stored(db), 4);
        QCOMPARE(lma.GetRoomCount(), 0);
    }

    void clearAndErase_data() { engines(); }
    void clearAndErase()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("d"), QStringLiteral("0A0B0C0D"));
        dataCard(enc, fiveRecords());
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        QVERIFY(ReadDataCardOpenings(*prompt).Ok);

        // "No" leaves all five rows, and "Yes" deletes them all.
        prompt->setNextAnswer(Prompt::No);
        QVERIFY(!ClearOpenDoorRecords(*prompt));
        QCOMPARE(stored(db), 5);
        prompt->setNextAnswer(Prompt::Yes);
        QVERIFY(ClearOpenDoorRecords(*prompt));
        QCOMPARE(stored(db), 0);

        prompt->clear();
        prompt->setNextAnswer(Prompt::No);
        // With "No", EraseDataCardMemory returns 0, asks only the confirmation, and the card keeps
        // its five records. "Yes" returns KW_Done and empties the card.
        QCOMPARE(EraseDataCardMemory(*prompt), int16_t(0));
        QCOMPARE(prompt->shownTexts(), QStringList{Language().GetValue(MsgConfirmEraseDataCard)});
        QVERIFY(enc.show().contains(QStringLiteral("Records: 5")));
        prompt->setNextAnswer(Prompt::Yes);
        QCOMPARE(EraseDataCardMemory(*prompt), int16_t(KW_Done));
        QVERIFY(enc.show().contains(QStringLiteral("Records: 0")));
    }
    // The window: the list fetches a page at a time, the range ticks on,
    // printing hands over every row of the filter.
    void window()
    {
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        SimulatedEncoder enc(db.home());
        QVector<OpenDoorRow> rows;
        // The 450 openings fall 600 s apart from 1 May 08:00, with the room cycling 101 to 107 and
        // the kind 2 to 10. The card ends in the two hex digits of i % 256, so i = 255 gives
        // 0A0B0CFF and i = 256 wraps to 0A0B0C00.
        for (int i = 0; i < 450; ++i)
            rows.append({101 + i % 7, QStringLiteral("0A0B0C%1").arg(i % 256, 2, 16, QLatin1Char('0')).toUpper(),
                         at("2024-05-01T08:00:00").addSecs(i * 600), 2 + i % 9});
        QString error;
        QVERIFY2(StoreOpenDoorRecords(rows, &error), qPrintable(error));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        int printed = -1;
        // The printer is replaced so that printing only records the row count. It is reset at the
        // end so other tests print normally.
        TOpenDoorRecord_Form::SetPrinter([&](QWidget *, const ReportTable &t) { printed = t.rowCount(); });

        TOpenDoorRecord_Form form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.Model->totalCount(), 450);
        QVERIFY(form.Model->rowCount() < 450);  // not every row at once
        QCOMPARE(form.StatusBar1->text(), QStringLiteral(" 1 / 450"));
        QVERIFY(!form.dtpBegin->isEnabled());

        form.chkTime->setChecked(true);
        QVERIFY(form.dtpBegin->isEnabled());
        form.dtpBegin->setDate(QDate(2024, 5, 2));
        form.dtpEnd->setDate(QDate(2024, 5, 2));
        form.btnSearch->click();
        // 2 May runs from i = 96 (00:00) to i = 239 (23:50), which is 144 openings, all inside the
        // 450 that end on 4 May.
        QCOMPARE(form.Model->totalCount(), 144);  // one whole day of ten-minute openings
        form.btnPrint->click();
        QCOMPARE(printed, 144);

        form.chkTime->setChecked(false);
        form.btnSearch->click();
        form.DBGrid1->scrollToBottom();
        // fetchMore is repeated until the model holds every row of the unfiltered list.
        while (form.Model->canFetchMore({}))
            form.Model->fetchMore({});
        QCOMPARE(form.Model->rowCount(), 450);
        form.DBGrid1->scrollToTop();
        // Column 3 of the first row shows the card number of the earliest opening, i = 0.
        QCOMPARE(form.Model->data(form.Model->index(0, 3), Qt::DisplayRole).toString(), QStringLiteral("0A0B0C00"));

        // A screenshot is saved only when the directory variable is set.
        const QString shots = qEnvironmentVariable("LOCKDESK_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            form.grab().save(shots + QStringLiteral("/OpenDoorRecord_Form.png"));

        // The clear button asks first, and "Yes" empties both the model and the table.
        prompt->setNextAnswer(Prompt::Yes);
        form.btnClear->click();
        QCOMPARE(form.Model->totalCount(), 0);
        QCOMPARE(stored(db), 0);
        TOpenDoorRecord_Form::SetPrinter({});
    }
};

QTEST_MAIN(TestOpenDoorRecords)
#include "tst_opendoorrecords.moc"
