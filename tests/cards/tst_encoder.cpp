// The encoder loader against the simulated encoder: cards of every kind made,
// read back and cleared through the program's own loader; the statuses a card
// dialog shows; the cards that come from elsewhere (authorisation, data and
// task cards) made with the card tool and read through the library.

#include "SimulatedEncoder.h"

#include "cards/LockMake.h"
#include "core/Info_Unit.h"

#include <functional>

using Call = std::function<int16_t()>;
// Call wraps one library call as a function that returns its status; declaring it a metatype lets
// QTest store it in a data column and lets QFETCH hand it back in everyCall.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(TLock_Make)
using ImageChange = std::function<void(TLock_Make &)>;
// ImageChange edits a card image in place before it is written; makeReadClear_data stores one per
// row, so each card kind fills only the fields it uses.
Q_DECLARE_METATYPE(ImageChange)

class TestEncoder : public QObject
{
    Q_OBJECT

private slots:
    void everyCall_data();
    void everyCall();
    void vendorLibrary();
    void encodeInitRefusesLongPath();
    void cardNamesStayInTheCardFolder();
    void loadConfigurationInitialisesEncoder();

    void makeReadClear_data();
    void makeReadClear();
    void refusals_data();
    void refusals();

    void authorisationCard();
    void dataCardRecords();
    void taskCard();
    void programmingUnit();
    void sectors();
};

// Every call of the library, with what it answers while no card lies on the encoder.
void TestEncoder::everyCall_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("withoutCard");

    // The buffers are static because the row lambdas capture nothing and run later, in everyCall,
    // after this function has returned. Statics stay valid for that, and every row shares them: m
    // serves ReadCard and ClearCardData, buf serves both serial reads, and serial serves both
    // data-card calls.
    static TLock_Make m = ValidImage();
    static std::array<int16_t, 8> buf{};
    static std::array<int16_t, 4> serial{};
    static Encoder::TOpenRecord rec;
    static Encoder::TM1Block block{5};
    static TOneCardMoreRoom task{};
    static std::array<int16_t, 9> s70serial{};
    static Encoder::TS70Records records{};
    static int16_t count = 0;
    static TEncoderDateTime now{2024, 5, 1, 8, 0, 0};
    // Laid out like the room records in programmingUnit: words 3 and 4 are 0 and 101, so the room
    // is 0*256+101 = 101.
    static std::array<int16_t, 11> pda{0x10, 0x00, 1, 0, 101, 1, 1, 0, 0, 0, 0};

    // Adds one row: the library call, and the status it must give while the encoder is empty.
    auto row = [](const char *name, Call c, int s) { QTest::newRow(name) << c << s; };
    row(
        "EncodeInit", [] { return Encoder::EncodeInit(ProgramPaths::iniFile()); }, KW_Done);
    // Each type gets a fresh image with room 101, built inside the lambda so no row sees another
    // row's edits; with no card laid on, each make must answer KW_NoCard.
    for (int16_t type : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15})
        row(
            qPrintable(QStringLiteral("Make type %1").arg(type)),
            [type] {
                TLock_Make g = ValidImage();
                g.Room[0] = 101;
                return Encoder::MakeCardOfType(type, g);
            },
            KW_NoCard);
    row(
        "ReadCard", [] { return Encoder::ReadCard(m); }, KW_NoCard);
    row(
        "ClearCardData", [] { return Encoder::ClearCardData(m); }, KW_NoCard);
    row(
        "ReadCardSnEx", [] { return Encoder::ReadCardSnEx(buf); }, KW_NoCard);
    row(
        "ReadSystemPas", [] { return Encoder::ReadSystemPas(buf); }, KW_NoCard);
    row(
        "ReadDataCard", [] { return Encoder::ReadDataCard(serial); }, KW_NoCard);
    // Unlike the other card calls, ReadOneOpenDoorRecord answers KW_NotDataCard rather than
    // KW_NoCard when nothing lies on the encoder.
    row(
        "ReadOneOpenDoorRecord", [] { return Encoder::ReadOneOpenDoorRecord(rec, serial); }, KW_NotDataCard);
    row(
        "MF_EraseA1208Eep", [] { return Encoder::MF_EraseA1208Eep(); }, KW_NoCard);
    // The programming-unit calls, like EncodeInit, need no card, so they answer KW_Done even with
    // the encoder empty.
    row(
        "PDA_SetTime", [] { return Encoder::PDA_SetTime(now); }, KW_Done);
    row(
        "PDA_SetRoomNumber", [] { return Encoder::PDA_SetRoomNumber(pda); }, KW_Done);
    row(
        "M1ReadCommonData", [] { return Encoder::M1ReadCommonData(block); }, KW_NoCard);
    row(
        "M1WriteCommonData", [] { return Encoder::M1WriteCommonData(block); }, KW_NoCard);
    row(
        "M1WriteLCDData", [] { return Encoder::M1WriteLCDData(block); }, KW_NoCard);
    row(
        "MakeGuestS70Card", [] { return Encoder::MakeGuestS70Card(task); }, KW_NoCard);
    row(
        "ReadS70Card", [] { return Encoder::ReadS70Card(task); }, KW_NoCard);
    row(
        "ReadS70StaffRecordCard", [] { return Encoder::ReadS70StaffRecordCard(s70serial, count, records); }, KW_NoCard);
}

// Runs each call twice. The first run has the simulated library loaded and expects the row's
// no-card status. The second run builds SimulatedEncoder with false, so the loader has no library
// and every call must answer KW_Missing instead.
void TestEncoder::everyCall()
{
    QFETCH(Call, call);
    QFETCH(int, withoutCard);
    {
        TestHome home;
        SimulatedEncoder enc(home);
        QCOMPARE(Encoder::kind(), Encoder::Kind::Simulated);
        QVERIFY(!Encoder::description().isEmpty());
        QCOMPARE(int(call()), withoutCard);
    }
    {
        TestHome home;
        SimulatedEncoder noLibrary(home, false);
        QCOMPARE(Encoder::kind(), Encoder::Kind::Missing);
        QVERIFY(!Encoder::loadError().isEmpty());
        QCOMPARE(int(call()), int(KW_Missing));
    }
}

void TestEncoder::vendorLibrary()
{
    TestHome home;
    // Copies a library shaped like the vendor's into the home under the file name the loader looks
    // for. SimulatedEncoder is built with false, so this copy is what EncodeInit loads and kind()
    // reports Vendor.
    QVERIFY(QFile::copy(QStringLiteral(VENDORLIKE_LIBRARY), home.file(Encoder::libraryFileName())));
    SimulatedEncoder enc(home, false);
    QCOMPARE(Encoder::EncodeInit(ProgramPaths::iniFile()), int16_t(KW_Done));
    QCOMPARE(Encoder::kind(), Encoder::Kind::Vendor);
    QVERIFY(Encoder::description().isEmpty());

    // Its ordinary calls work; the task-card calls it lacks answer -15.
    enc.newCardOnEncoder(QStringLiteral("c"));
    TLock_Make m = ValidImage();
    m.Room[0] = 101;
    QCOMPARE(Encoder::MakeGuestCard(m), int16_t(KW_Done));
    TOneCardMoreRoom task{};
    QCOMPARE(Encoder::ReadS70Card(task), int16_t(KW_Missing));
}

void TestEncoder::encodeInitRefusesLongPath()
{
    TestHome home;
    SimulatedEncoder enc(home);
    // The 300-character file name alone makes the path too long, so EncodeInit answers
    // KW_InvalidData instead of initialising from it.
    const QString tooLong = home.path() + QLatin1Char('/') + QString(300, QLatin1Char('x')) + QStringLiteral(".ini");
    QCOMPARE(Encoder::EncodeInit(tooLong), int16_t(KW_InvalidData));
}

// A card name comes from a settings file or a command line; none may reach a
// file outside the card folder.
void TestEncoder::cardNamesStayInTheCardFolder()
{
    TestHome home;
    SimulatedEncoder enc(home);
    enc.newCard(QStringLiteral("c"));
    // A valid card file one level above the card folder, at the home root. If a name with ../
    // escaped the card folder, the calls below would reach this card instead of answering
    // KW_NoCard.
    home.writeFile(QStringLiteral("outside.card"), home.readFile(QStringLiteral("cards/c.card")));

    // With CurrentCard pointing outside the card folder, the loader must see no card at all, for
    // the make and for the read alike.
    enc.setSetting(QStringLiteral("Encoder"), QStringLiteral("CurrentCard"), QStringLiteral("../outside"));
    TLock_Make m = ValidImage();
    m.Room[0] = 101;
    QCOMPARE(Encoder::MakeGuestCard(m), int16_t(KW_NoCard));
    QCOMPARE(Encoder::ReadCard(m), int16_t(KW_NoCard));

    // Parent paths, absolute paths and dot-names are each refused by the card tool's new command
    // with exit code 1.
    for (const QString &name : {QStringLiteral("../outside"), QStringLiteral("/tmp/x"), QStringLiteral(".hidden")}) {
        int exitCode = 0;
        const QString said = enc.keycard({QStringLiteral("new"), name}, &exitCode);
        QCOMPARE(exitCode, 1);
        QVERIFY2(said.contains(QStringLiteral("is not a card name")), qPrintable(said));
    }
    // Only the file copied above lies at the home root, so none of the refused names created a
    // card there.
    QCOMPARE(QDir(home.path()).entryList({QStringLiteral("*.card")}, QDir::Files),
             QStringList{QStringLiteral("outside.card")});
}

// The encoder is first initialised from the other folder on purpose. If start-up kept that state,
// the card below would not land in this folder's desk-cards.
void TestEncoder::loadConfigurationInitialisesEncoder()
{
    // The encoder is first initialised with another folder's settings...
    TestHome other;
    SimulatedEncoder first(other);

    // ...then the start-up of this folder hands it this folder's file.
    TestHome home;
    // Links the simulator's library from the build folder under the loader's file name; enc is
    // built with false, so the link is the library that gets loaded.
    QVERIFY(QFile::link(SimulatedEncoder::appDir() + QStringLiteral("/libkeywright.so"),
                        home.file(Encoder::libraryFileName())));
    // The settings file names only a card folder, desk-cards; the existence check at the end shows
    // these settings were the ones applied.
    home.writeFile(QStringLiteral("Tamberlyn.ini"), "[Encoder]\r\nCardFolder=desk-cards\r\n");
    SimulatedEncoder enc(home, false);
    enc.newCardOnEncoder(QStringLiteral("c"));
    QVERIFY(LoadConfiguration());
    QCOMPARE(Encoder::InitStationEncoder(), int16_t(KW_Done));
    TLock_Make m = ValidImage();
    m.Room[0] = 101;
    QCOMPARE(Encoder::MakeGuestCard(m), int16_t(KW_Done));
    QVERIFY(enc.show().contains(QStringLiteral("Type: guest card")));
    // The card file is under desk-cards in this home, the folder named by this home's settings
    // file.
    QVERIFY(QFile::exists(home.file(QStringLiteral("desk-cards/c.card"))));
}

// One card of each kind, with the fields its issuing dialog fills.
void TestEncoder::makeReadClear_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<ImageChange>("fill");
    QTest::addColumn<QStringList>("shown");  // lines keycard shows for the card

    // Adds one row: the card type code, the edit made on top of ValidImage(), and the lines that
    // must appear in the card tool's show output.
    auto row = [](const char *name, int type, ImageChange fill, QStringList shown) {
        QTest::newRow(name) << type << fill << shown;
    };
    row("guest", CardType::Guest,
        [](TLock_Make &m) {
            m.Room[0] = 101;
            m.Room[1] = 102;
            // Room[8] and Room[9] hold common-door bits: 0x02 in Room[9] shows here as door 10,
            // and 0x01 in Room[8] shows as door 1 in the emergency row.
            m.Room[9] = 0x02;  // common door 10
            m.FlagBit[1] = CardFlag::Passage | CardFlag::DeadboltOverride;
            m.enOverride = 0;
        },
        {"Type: guest card", "Rooms: 101, 102", "Common doors: 10", "Validity: 2024-05-01 08:00 to 2024-05-03 13:00",
         "Flags: override, passage, deadbolt override"});
    row("time", CardType::Time,
        [](TLock_Make &m) {
            m.StartTime = {2024, 5, 1, 8, 5, 30};
            m.EndTime = {};
        },
        {"Type: time card", "Clock time: 2024-05-01 08:05:30"});
    row("emergency", CardType::Emergency, [](TLock_Make &m) { m.Room[8] = 0x01; },
        {"Type: emergency card", "Common doors: 1"});
    row("floor", CardType::Floor,
        [](TLock_Make &m) {
            m.Building = 2;
            // Floor code 127 is shown as G; the other codes are shown as their numbers.
            m.Floor = {127, 1, 2, 3};
            m.TimeWindow = {8, 0, 18, 30, 0};
        },
        {"Type: floor card", "Building: 2", "Floors: G, 1, 2, 3", "Time window: 08:00 to 18:30"});
    row("district", CardType::District,
        [](TLock_Make &m) {
            m.District = {1, 11, 0, 0};
            m.TimeWindow = {0, 0, 23, 59, 0};
        },
        {"Type: district card", "Districts: 1, 11", "Time window: 00:00 to 23:59"});
    row("backup", CardType::Backup, [](TLock_Make &m) { m.Room[0] = 305; }, {"Type: backup card", "Rooms: 305"});
    row("building", CardType::Building,
        [](TLock_Make &m) {
            m.Floor = {0, 7, 0, 0};
            m.TimeWindow = {6, 0, 22, 0, 0};
        },
        {"Type: building card", "Buildings: 7"});
    row("long-open", CardType::LongOpen, [](TLock_Make &) {}, {"Type: long-open card"});
    row("master", CardType::Master, [](TLock_Make &) {}, {"Type: master card"});
    row("installation", CardType::Installation,
        [](TLock_Make &m) {
            m.Room[0] = 101;
            m.Building = 1;
            m.Floor[0] = 1;
            m.FlagBit[1] = 0xE6;
            m.FlagBit[2] = 5;
        },
        {"Type: installation card", "Rooms: 101", "room parameters 0xe6"});
    row("lost by number", CardType::Lost,
        [](TLock_Make &m) {
            // Room[0..3] hold the lost card's serial, lowest byte first: CD, 34, AB, 12 read back
            // as 12AB34CD.
            m.FlagBit[0] = 16;
            m.Room[0] = 0xCD;
            m.Room[1] = 0x34;
            m.Room[2] = 0xAB;
            m.Room[3] = 0x12;
            m.Room[4] = 1;
        },
        {"Type: lost card", "Reports lost: card 12AB34CD (not voided)"});
    // With a type code in FlagBit[0] instead of the by-number marker, the lost card covers every
    // card of that type.
    row("lost by type", CardType::Lost, [](TLock_Make &m) { m.FlagBit[0] = CardType::Backup; },
        {"Reports lost: every backup card"});
    row("data", CardType::Data, [](TLock_Make &) {}, {"Type: data card", "Records: 0"});
    row("check-out", CardType::CheckOut, [](TLock_Make &) {}, {"Type: check-out card"});
}

void TestEncoder::makeReadClear()
{
    QFETCH(int, type);
    QFETCH(ImageChange, fill);
    QFETCH(QStringList, shown);

    TestHome home;
    SimulatedEncoder enc(home);
    enc.newCardOnEncoder(QStringLiteral("c"), QStringLiteral("4D3C2B1A"));

    TLock_Make written = ValidImage();
    fill(written);
    // Saved before the make, because the card read back carries its own type in FlagBit[0]. For a
    // lost card the saved value is what Room[5] must read back: 16 in the by-number row, or the
    // backup code in the by-type row.
    const int16_t askedType = written.FlagBit[0];
    TLock_Make m = written;
    QCOMPARE(Encoder::MakeCardOfType(int16_t(type), m), int16_t(KW_Done));
    QCOMPARE(RomText(m), QStringLiteral("4D3C2B1A"));
    // The card number is the lower three bytes of the serial: 4D3C2B1A gives 0x3C2B1A, which is
    // 3943194.
    QCOMPARE(CardNumberOfRom(RomText(m)), 3943194u);
    // The short serial read: words 3, 2, 1 as hex are the six-digit card number.
    std::array<int16_t, 8> sn{};
    QCOMPARE(Encoder::ReadCardSnEx(sn), int16_t(KW_Done));
    QCOMPARE(QStringLiteral("%1%2%3")
                 .arg(sn[3], 2, 16, QLatin1Char('0'))
                 .arg(sn[2], 2, 16, QLatin1Char('0'))
                 .arg(sn[1], 2, 16, QLatin1Char('0'))
                 .toUpper(),
             QStringLiteral("3C2B1A"));

    // Reads into a fresh image, so every compared field comes from the card and not from the
    // buffer that was written.
    TLock_Make read;
    QCOMPARE(Encoder::ReadCard(read), int16_t(KW_Done));
    // Every field as written; the type code is the card's own, and a lost card
    // keeps the type (or the by-number marker) it reports in Room[5].
    written.Rom = m.Rom;
    written.FlagBit[0] = int16_t(type);
    if (type == CardType::Lost)
        written.Room[5] = askedType;
    QCOMPARE(read.Rom, written.Rom);
    QCOMPARE(read.Pass, written.Pass);
    QCOMPARE(read.Building, written.Building);
    QCOMPARE(read.Floor, written.Floor);
    QCOMPARE(read.District, written.District);
    QCOMPARE(read.Room, written.Room);
    QCOMPARE(read.enOverride, written.enOverride);
    QCOMPARE(read.FlagBit, written.FlagBit);
    QCOMPARE(read.TimeWindow, written.TimeWindow);
    QCOMPARE(read.StartTime, written.StartTime);
    QCOMPARE(read.EndTime, written.EndTime);

    // show() describes the card on the encoder; each expected line need only be a substring of its
    // output.
    const QString text = enc.show();
    for (const QString &line : shown)
        QVERIFY2(text.contains(line), qPrintable(text));

    // Cleared, the card reads as blank with its serial, and takes a new card.
    QCOMPARE(Encoder::ClearCardData(read), int16_t(KW_Done));
    TLock_Make blank;
    QCOMPARE(Encoder::ReadCard(blank), int16_t(KW_Done));
    QCOMPARE(blank.FlagBit[0], int16_t(0));
    QCOMPARE(blank.Rom, m.Rom);
    // Compared with a default-constructed image, so no room, door or lost-card bytes survive the
    // clear.
    QCOMPARE(blank.Room, TLock_Make().Room);
    TLock_Make again = written;
    // Making the same card again must succeed, which shows the cleared card counts as blank; a
    // card still holding data is refused as KW_NotBlank, as the refusals test shows.
    QCOMPARE(Encoder::MakeCardOfType(int16_t(type), again), int16_t(KW_Done));
}

void TestEncoder::refusals_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("status");
    QTest::newRow("encoder unplugged") << "unplugged" << int(KW_NotReady);
    // A hotel code with a non-hex digit gives KW_NotReady, the same status as an unplugged
    // encoder.
    QTest::newRow("hotel code not hex") << "bad hotel code" << int(KW_NotReady);
    QTest::newRow("card file unreadable") << "unreadable" << int(KW_ReadFailed);
    QTest::newRow("card file garbage") << "garbage" << int(KW_Damaged);
    QTest::newRow("card file bit flipped") << "bit flipped" << int(KW_Damaged);
    QTest::newRow("card file cut short") << "cut short" << int(KW_Damaged);
    QTest::newRow("another hotel's card") << "other hotel" << int(KW_WrongHotel);
    QTest::newRow("card not blank") << "not blank" << int(KW_NotBlank);
    QTest::newRow("month 13") << "month 13" << int(KW_InvalidDateTime);
    QTest::newRow("February 30") << "february 30" << int(KW_InvalidDateTime);
    QTest::newRow("ends before it starts") << "ends early" << int(KW_InvalidDateTime);
    QTest::newRow("window hour 24") << "window 24" << int(KW_InvalidDateTime);
    QTest::newRow("guest card without room") << "no room" << int(KW_InvalidData);
    QTest::newRow("negative room") << "negative room" << int(KW_InvalidData);
    QTest::newRow("common-door byte 300") << "door byte" << int(KW_InvalidData);
    QTest::newRow("override 2") << "override 2" << int(KW_InvalidData);
    QTest::newRow("authorisation card") << "auth card" << int(KW_WrongCardKind);
    QTest::newRow("task card on a 1K card") << "s70 on 1k" << int(KW_WrongCardKind);
}

// The status of making a guest card in a situation; the card on the encoder
// is left as it was.
void TestEncoder::refusals()
{
    QFETCH(QString, situation);
    QFETCH(int, status);

    TestHome home;
    SimulatedEncoder enc(home);
    // The hotel code is set before the card is made, so the other-hotel case can change it
    // afterwards.
    enc.setSetting(QStringLiteral("SystemInfo"), QStringLiteral("Pass"), QStringLiteral("A1B2C3D4"));
    enc.newCardOnEncoder(QStringLiteral("c"), QStringLiteral("11223344"));
    TLock_Make m = ValidImage();
    m.Room[0] = 101;

    // Replaces the bytes of card file c with whatever change() leaves in the buffer, to give the
    // loader a damaged card.
    auto corrupt = [&](const std::function<void(QByteArray &)> &change) {
        QFile f(enc.cardFile(QStringLiteral("c")));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        change(bytes);
        // Truncating first matters for the cut-short case: writing the shorter bytes over the old
        // file would otherwise leave its last seven bytes in place.
        f.resize(0);
        f.seek(0);
        f.write(bytes);
    };
    if (situation == QLatin1String("unplugged"))
        enc.setSetting(QStringLiteral("Encoder"), QStringLiteral("Connected"), QStringLiteral("0"));
    else if (situation == QLatin1String("bad hotel code"))
        enc.setSetting(QStringLiteral("SystemInfo"), QStringLiteral("Pass"), QStringLiteral("A1B2C3DZ"));
    else if (situation == QLatin1String("unreadable")) {
        QFile::remove(enc.cardFile(QStringLiteral("c")));
        QVERIFY(QDir().mkpath(enc.cardFile(QStringLiteral("c"))));  // a folder where the file should be
    } else if (situation == QLatin1String("garbage"))
        corrupt([](QByteArray &b) { b = QByteArray(200, 'x'); });
    else if (situation == QLatin1String("bit flipped"))
        corrupt([](QByteArray &b) { b[10] = char(b[10] ^ 0x01); });
    else if (situation == QLatin1String("cut short"))
        corrupt([](QByteArray &b) { b.chop(7); });
    else if (situation == QLatin1String("other hotel")) {
        // A card is made under hotel code A1B2C3D4 and read after the workstation's code changes:
        // reading and clearing both answer KW_WrongHotel, and the guest make below must as well.
        TLock_Make first = m;
        QCOMPARE(Encoder::MakeGuestCard(first), int16_t(KW_Done));
        enc.setSetting(QStringLiteral("SystemInfo"), QStringLiteral("Pass"), QStringLiteral("0BADC0DE"));
        TLock_Make read;
        QCOMPARE(Encoder::ReadCard(read), int16_t(KW_WrongHotel));
        QCOMPARE(Encoder::ClearCardData(first), int16_t(KW_WrongHotel));
    } else if (situation == QLatin1String("not blank")) {
        // This first make fills the card, so the make below finds it not blank.
        TLock_Make first = m;
        QCOMPARE(Encoder::MakeGuestCard(first), int16_t(KW_Done));
    } else if (situation == QLatin1String("month 13"))
        m.EndTime[1] = 13;
    else if (situation == QLatin1String("february 30"))
        m.StartTime = {2024, 2, 30, 8, 0, 0};
    else if (situation == QLatin1String("ends early"))
        m.EndTime = {2024, 4, 30, 12, 0, 0};
    else if (situation == QLatin1String("window 24")) {
        // An hour of 24 is tested on a floor card, which uses the time window. This case therefore
        // makes its own call, compares the file and returns before the guest-card check.
        m.TimeWindow = {0, 0, 24, 0, 0};
        const QByteArray before = home.readFile(QStringLiteral("cards/c.card"));
        QCOMPARE(int(Encoder::MakeFloorCard(m)), status);
        QCOMPARE(home.readFile(QStringLiteral("cards/c.card")), before);
        return;
    } else if (situation == QLatin1String("no room"))
        m.Room[0] = 0;
    else if (situation == QLatin1String("negative room"))
        m.Room[1] = -5;
    else if (situation == QLatin1String("door byte"))
        m.Room[8] = 300;
    else if (situation == QLatin1String("override 2"))
        m.enOverride = 2;
    else if (situation == QLatin1String("auth card")) {
        // An authorisation card for hotel A1B2C3D4 in sector 3 is made with the card tool and laid
        // on. ReadCard reads it and reports its kind, but ClearCardData will not erase it.
        enc.keycard({QStringLiteral("auth"), QStringLiteral("a"), QStringLiteral("--hotel"), QStringLiteral("A1B2C3D4"),
                     QStringLiteral("--sector"), QStringLiteral("3")});
        enc.place(QStringLiteral("a"));
        TLock_Make read;
        read.Rom[0] = 1;
        QCOMPARE(Encoder::ReadCard(read), int16_t(KW_Done));
        QCOMPARE(read.FlagBit[0], int16_t(CardType::Authorisation));
        QCOMPARE(Encoder::ClearCardData(read), int16_t(KW_WrongCardKind));
    } else if (situation == QLatin1String("s70 on 1k")) {
        // On the default card from newCardOnEncoder, the task-card make answers KW_WrongCardKind.
        // The case returns here because it makes no guest card.
        TOneCardMoreRoom task{};
        task.StartTime[0] = 2024, task.StartTime[1] = 5, task.StartTime[2] = 1;
        task.EndTime[0] = 2024, task.EndTime[1] = 5, task.EndTime[2] = 2;
        QCOMPARE(int(Encoder::MakeGuestS70Card(task)), status);
        return;
    }

    // The list output and the card file are taken before the make. Both must be unchanged after
    // the refusal, so a refused make writes nothing.
    const QString card = enc.keycard({QStringLiteral("list")});
    const QByteArray before = home.readFile(QStringLiteral("cards/c.card"));
    QCOMPARE(int(Encoder::MakeGuestCard(m)), status);
    QCOMPARE(home.readFile(QStringLiteral("cards/c.card")), before);
    QCOMPARE(enc.keycard({QStringLiteral("list")}), card);
}

void TestEncoder::authorisationCard()
{
    TestHome home;
    SimulatedEncoder enc(home);
    enc.keycard({QStringLiteral("auth"), QStringLiteral("auth"), QStringLiteral("--hotel"), QStringLiteral("A1B2C3D4"),
                 QStringLiteral("--sector"), QStringLiteral("3")});
    enc.place(QStringLiteral("auth"));

    std::array<int16_t, 8> words{};
    QCOMPARE(Encoder::ReadSystemPas(words), int16_t(KW_Done));
    // ReadSystemPas gives the hotel code one byte per word, with word 0 holding the last byte.
    // Words 3, 2, 1 and 0, printed as two hex digits each, rebuild A1B2C3D4.
    const QString hotel = QStringLiteral("%1%2%3%4")
                              .arg(words[3], 2, 16, QLatin1Char('0'))
                              .arg(words[2], 2, 16, QLatin1Char('0'))
                              .arg(words[1], 2, 16, QLatin1Char('0'))
                              .arg(words[0], 2, 16, QLatin1Char('0'))
                              .toUpper();
    QCOMPARE(hotel, QStringLiteral("A1B2C3D4"));
    // Word 4 carries the sector that was given to the card tool with --sector 3.
    QCOMPARE(words[4], int16_t(3));

    // Once the workstation holds that hotel code, its cards carry it; a card
    // that is not an authorisation card is refused by ReadSystemPas.
    enc.setSetting(QStringLiteral("SystemInfo"), QStringLiteral("Pass"), hotel);
    enc.newCardOnEncoder(QStringLiteral("guest"));
    TLock_Make m = ValidImage();
    m.Room[0] = 101;
    QCOMPARE(Encoder::MakeGuestCard(m), int16_t(KW_Done));
    QVERIFY(enc.show().contains(QStringLiteral("Hotel code: A1B2C3D4")));
    QCOMPARE(Encoder::ReadSystemPas(words), int16_t(KW_WrongCardKind));
}

void TestEncoder::dataCardRecords()
{
    TestHome home;
    SimulatedEncoder enc(home);
    // A card with serial 0A0B0C0D, turned into a data card by MakeDataCard before the tool adds
    // records to it.
    enc.newCardOnEncoder(QStringLiteral("d"), QStringLiteral("0A0B0C0D"));
    TLock_Make m = ValidImage();
    QCOMPARE(Encoder::MakeDataCard(m), int16_t(KW_Done));

    // The data card collects openings at offline locks.
    enc.keycard({QStringLiteral("data"), QStringLiteral("d"), QStringLiteral("--record"),
                 QStringLiteral("780,4,2024-05-01T08:30,4D3C2B1A"), QStringLiteral("--record"),
                 QStringLiteral("101,2,2024-05-02T23:59,00000000"), QStringLiteral("--record"),
                 QStringLiteral("65535,10,2024-12-31T00:00,FFFFFFFF")});

    // ReadDataCard starts the reading and fills serial with the data card's own serial. Each
    // ReadOneOpenDoorRecord after it overwrites serial with the serial of the card that opened the
    // lock.
    std::array<int16_t, 4> serial{};
    QCOMPARE(Encoder::ReadDataCard(serial), int16_t(KW_Done));
    QCOMPARE(RomText(serial.data()), QStringLiteral("0A0B0C0D"));

    struct Expected
    {
        int high, low, kind;
        TEncoderDateTime time;
        const char *card;
    };
    // The room of each record comes back split into a high and a low byte: 780 is 3*256+12, 101 is
    // 0 and 101, and 65535 is 255 and 255. The key kind and the opening card's serial come back as
    // recorded.
    const Expected expected[] = {{3, 12, 4, {2024, 5, 1, 8, 30, 0}, "4D3C2B1A"},
                                 {0, 101, 2, {2024, 5, 2, 23, 59, 0}, "00000000"},
                                 {255, 255, 10, {2024, 12, 31, 0, 0, 0}, "FFFFFFFF"}};
    for (const Expected &e : expected) {
        Encoder::TOpenRecord r;
        QCOMPARE(Encoder::ReadOneOpenDoorRecord(r, serial), int16_t(KW_Done));
        QCOMPARE(r.roomPair[0], int16_t(e.high));
        QCOMPARE(r.roomPair[1], int16_t(e.low));
        QCOMPARE(r.keyKind, int16_t(e.kind));
        QCOMPARE(FromEncoderDateTime(r.openTime.data()), FromEncoderDateTime(e.time));
        QCOMPARE(RomText(serial.data()), QLatin1String(e.card));
    }
    Encoder::TOpenRecord r;
    // After the three records, the next read answers KW_NoMoreRecords instead of a record.
    QCOMPARE(Encoder::ReadOneOpenDoorRecord(r, serial), int16_t(KW_NoMoreRecords));

    // Erased, the card is still a data card but holds nothing.
    QCOMPARE(Encoder::MF_EraseA1208Eep(), int16_t(KW_Done));
    QCOMPARE(Encoder::ReadDataCard(serial), int16_t(KW_Done));
    QCOMPARE(Encoder::ReadOneOpenDoorRecord(r, serial), int16_t(KW_NoMoreRecords));
    QVERIFY(enc.show().contains(QStringLiteral("Records: 0")));

    // A card taken away in the middle of reading ends the reading.
    enc.keycard({QStringLiteral("data"), QStringLiteral("d"), QStringLiteral("--record"),
                 QStringLiteral("780,4,2024-05-01T08:30,4D3C2B1A")});
    QCOMPARE(Encoder::ReadDataCard(serial), int16_t(KW_Done));
    enc.keycard({QStringLiteral("remove")});
    // A record is still on the card, but with the card removed after ReadDataCard the next read
    // answers KW_NoCard.
    QCOMPARE(Encoder::ReadOneOpenDoorRecord(r, serial), int16_t(KW_NoCard));

    // Not a data card.
    enc.newCardOnEncoder(QStringLiteral("g"));
    // With a guest card laid on, both the reading and the erase are refused.
    QCOMPARE(Encoder::ReadDataCard(serial), int16_t(KW_NotDataCard));
    QCOMPARE(Encoder::MF_EraseA1208Eep(), int16_t(KW_NotDataCard));
}

void TestEncoder::taskCard()
{
    TestHome home;
    SimulatedEncoder enc(home);
    // Created with true as the third argument, this card accepts MakeGuestS70Card, which the
    // default card in refusals turns down as KW_WrongCardKind.
    enc.newCardOnEncoder(QStringLiteral("t"), QStringLiteral("01020304"), true);

    TOneCardMoreRoom task{};
    const int16_t start[6] = {2024, 5, 1, 8, 0, 0}, end[6] = {2024, 5, 4, 8, 0, 0};
    std::copy(std::begin(start), std::end(start), task.StartTime);
    std::copy(std::begin(end), std::end(end), task.EndTime);
    task.FlagBit[0] = 11;
    // Every room word up to S70RoomWords is filled, counting up from 1000, so the read-back covers
    // the whole room list.
    for (int i = 0; i < Keywright::S70RoomWords; ++i)
        task.Room[i] = int16_t(1000 + i);  // all 224 rooms
    QCOMPARE(Encoder::MakeGuestS70Card(task), int16_t(KW_Done));
    // The make fills task.Rom with the serial of the card on the encoder.
    QCOMPARE(RomText(task.Rom), QStringLiteral("01020304"));

    TOneCardMoreRoom read{};
    QCOMPARE(Encoder::ReadS70Card(read), int16_t(KW_Done));
    QCOMPARE(read.FlagBit[0], int16_t(11));
    QVERIFY(std::equal(std::begin(task.Room), std::end(task.Room), std::begin(read.Room)));
    QVERIFY(std::equal(std::begin(end), std::end(end), std::begin(read.EndTime)));

    // A task card is rewritten in place; its openings come back in order.
    task.Room[2] = 0;
    QCOMPARE(Encoder::MakeGuestS70Card(task), int16_t(KW_Done));
    // Openings recorded on the card with the tool, each a time and a room.
    enc.keycard({QStringLiteral("openings"), QStringLiteral("t"), QStringLiteral("--record"),
                 QStringLiteral("2024-05-01T09:15,1000"), QStringLiteral("--record"),
                 QStringLiteral("2024-05-02T10:00,1001")});
    std::array<int16_t, 9> serial{};
    int16_t count = -1;
    Encoder::TS70Records records{};
    QCOMPARE(Encoder::ReadS70StaffRecordCard(serial, count, records), int16_t(KW_Done));
    QCOMPARE(count, int16_t(2));
    QCOMPARE(RomText(serial.data()), QStringLiteral("01020304"));
    // Openings come back as six words each: year, month, day, hour, minute and room.
    // 2024-05-01T09:15 at room 1000 gives 2024, 5, 1, 9, 15, 1000.
    const std::array<int16_t, 12> expected{2024, 5, 1, 9, 15, 1000, 2024, 5, 2, 10, 0, 1001};
    QVERIFY(std::equal(expected.begin(), expected.end(), records.begin()));

    // The ordinary card calls do not read a task card.
    TLock_Make m;
    QCOMPARE(Encoder::ReadCard(m), int16_t(KW_WrongCardKind));
}

void TestEncoder::programmingUnit()
{
    TestHome home;
    SimulatedEncoder enc(home);
    TEncoderDateTime now{2024, 5, 1, 8, 30, 15};
    // Sets the programming unit's clock; the unit listing below shows it to the second.
    QCOMPARE(Encoder::PDA_SetTime(now), int16_t(KW_Done));

    // The room table as the installation dialog sends it: marker, rooms, end, marker cleared.
    using Record = std::array<int16_t, Keywright::PdaRecordWords>;
    // Words 0 and 1 address a record. The table is opened with 0x1F, 0xA0 and 0xFF filling, and
    // closed by the same address with zeros.
    Record marker{0x1F, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    QCOMPARE(Encoder::PDA_SetRoomNumber(marker), int16_t(KW_Done));
    // The room is word 3 times 256 plus word 4: 1*256+45 = 301, and 46 in room2 gives 302. The
    // address 0x10, 0x00 is listed as 1000, and 0x10, 0x08 as 1008.
    Record room1{0x10, 0x00, 1, 1, 45, 2, 3, 0xE6, 0, 5, 0};  // building 1, room 301, floor 2
    Record room2{0x10, 0x08, 1, 1, 46, 2, 3, 0xE6, 0, 5, 0};
    // An all-zero record at 0x10, 0x10 ends the table; the listing counts only the two rooms
    // before it.
    Record endRecord{0x10, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Record clearMarker{0x1F, 0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (Record *r : {&room1, &room2, &endRecord, &clearMarker})
        QCOMPARE(Encoder::PDA_SetRoomNumber(*r), int16_t(KW_Done));

    const QString unit = enc.keycard({QStringLiteral("unit")});
    QVERIFY2(unit.contains(QStringLiteral("Clock: 2024-05-01 08:30:15")), qPrintable(unit));
    QVERIFY(unit.contains(
        QStringLiteral("1000: building 1, room 301, floor 2, district 3, parameters 0xe6, common door 0, motor 5")));
    QVERIFY(unit.contains(QStringLiteral("1008: building 1, room 302")));
    QVERIFY(unit.contains(QStringLiteral("Entries: 2")));
    QVERIFY(unit.contains(QStringLiteral("table complete")));

    // Three refusals: an address past the table's end, a word of 256 that does not fit a byte, and
    // a clock hour of 25, which gives KW_InvalidDateTime.
    Record pastTheEnd{0x1F, 0xFA, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QCOMPARE(Encoder::PDA_SetRoomNumber(pastTheEnd), int16_t(KW_InvalidData));
    Record notAByte{0x10, 0x00, 256, 0, 0, 0, 0, 0, 0, 0, 0};
    QCOMPARE(Encoder::PDA_SetRoomNumber(notAByte), int16_t(KW_InvalidData));
    TEncoderDateTime badTime{2024, 5, 1, 25, 0, 0};
    QCOMPARE(Encoder::PDA_SetTime(badTime), int16_t(KW_InvalidDateTime));

    // With the ProgrammingUnit setting at 0 the unit counts as absent, so even a valid time gives
    // KW_NoProgrammingUnit.
    enc.setSetting(QStringLiteral("Encoder"), QStringLiteral("ProgrammingUnit"), QStringLiteral("0"));
    QCOMPARE(Encoder::PDA_SetTime(now), int16_t(KW_NoProgrammingUnit));
}

void TestEncoder::sectors()
{
    TestHome home;
    SimulatedEncoder enc(home);
    // The sector setting is 1, and below a block addressed to sector 1 is refused as the lock-data
    // sector.
    enc.setSetting(QStringLiteral("Config"), QStringLiteral("Sector"), QStringLiteral("1"));
    enc.newCardOnEncoder(QStringLiteral("c"));

    // Word 0 of a TM1Block picks the sector, here 3; the block constructed as {3} reads that same
    // sector back.
    Encoder::TM1Block lift{};
    lift[0] = 3;
    lift[26] = 4;
    lift[32] = 1, lift[33] = 2, lift[34] = 9;  // building 1, floors 2..9
    QCOMPARE(Encoder::M1WriteCommonData(lift), int16_t(KW_Done));
    Encoder::TM1Block read{3};
    QCOMPARE(Encoder::M1ReadCommonData(read), int16_t(KW_Done));
    // The whole block read back equals what was written, every word past the sector number
    // included.
    QCOMPARE(read, lift);
    QVERIFY(enc.show().contains(QStringLiteral("Lift: building 1 floors 2-9")));

    // The lock-data sector and sectors the card does not have are refused.
    Encoder::TM1Block lockSector{1};
    QCOMPARE(Encoder::M1WriteCommonData(lockSector), int16_t(KW_InvalidData));
    // Sector 16 lies beyond the sectors the card has, so M1WriteLCDData refuses it as well.
    Encoder::TM1Block sector16{16};
    QCOMPARE(Encoder::M1WriteLCDData(sector16), int16_t(KW_InvalidData));

    // A sector written with another hotel's key is refused, even on a blank card.
    enc.setSetting(QStringLiteral("SystemInfo"), QStringLiteral("Pass"), QStringLiteral("0BADC0DE"));
    QCOMPARE(Encoder::M1ReadCommonData(read), int16_t(KW_KeyRefused));
    QCOMPARE(Encoder::M1WriteCommonData(lift), int16_t(KW_KeyRefused));
}

QTEST_GUILESS_MAIN(TestEncoder)
#include "tst_encoder.moc"
