/*
 * Gathers the headers the database tests share and a macro that skips a test when no test server
 * is configured.
 */
#pragma once

#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "database/DbConnection.h"
#include "support/TestPg.h"

#include <QSqlQuery>
#include <QtTest>

/* Ends the calling test with QSKIP when LOCKDESK_TEST_PG is unset or empty; the do/while makes it
   one statement, so it works under an unbraced if. */
#define REQUIRE_TEST_PG()                                                                                              \
    do {                                                                                                               \
        if (qEnvironmentVariableIsEmpty("LOCKDESK_TEST_PG"))                                                           \
            QSKIP("LOCKDESK_TEST_PG is not set");                                                                      \
    } while (0)
