// The connect-string check and the masking of secrets, read as text only.
#include <gtest/gtest.h>

#include <string>

#include "platform/odbc/ConnectString.h"

namespace {

// Runs the connect-string check and the secret masking over tables of plain strings, so no driver
// or database takes part. The check asks a predicate whether a driver name is registered; this one
// knows a single name, compared exactly, which makes the outcome the same on every machine. Each
// table row is one call with the exact text expected back.
bool OnlySqlite(const std::string& name)
{
    return name == "SQLite3";
}

TEST(ConnectString, RefusesKeysThatNameFilesAndDriversGivenByPath)
{
    struct Case {
        const char* connect;
        const char* refusal;
    };
    // An empty refusal means the string is accepted. NotRegistered holds no path and is still
    // refused, because the predicate says no to it.
    const Case cases[] = {
        {"DRIVER={SQLite3};Database=/tmp/a.db;", ""},
        {"DRIVER=SQLite3;Database={/tmp/a;b.db}", ""},
        {"DSN=books;UID=me;PWD={x;y}", ""},
        {"", ""},
        {"DRIVER=./x.so;Database=a", "key DRIVER"},
        {"DRIVER={/usr/lib/x.so}", "key DRIVER"},
        {"DRIVER={NotRegistered}", "key DRIVER"},
        {"DRIVER={SQLite3};LoadExt=/tmp/evil.so", "key LoadExt"},
        {"DRIVER={SQLite3}; loadext =x", "key loadext"},
        {"DRIVER={SQLite3};Tracefile=/tmp/t", "key Tracefile"},
        {"SaveFile=/tmp/s.dsn;DRIVER={SQLite3}", "key SaveFile"},
        {"FILEDSN=/tmp/f.dsn", "key FILEDSN"},
        // A key inside a quoted value is read by a driver that knows no
        // quoting.
        {"DRIVER={SQLite3};Database={a;LoadExt=/tmp/evil.so}", "key LoadExt"},
        {"DRIVER={SQLite3};Database={a.db", "unclosed brace"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::odbc::ConnectStringRefusal(c.connect, &OnlySqlite), c.refusal) << c.connect;
}

TEST(ConnectString, MasksPasswordValuesInAnyCaseAndQuoting)
{
    struct Case {
        const char* text;
        const char* masked;
    };
    // The masked value runs to its end as the quoting has it: the semicolon inside {se;cret} does
    // not end it, a line break does. An empty value is masked too, so the result does not tell
    // that it was empty.
    const Case cases[] = {
        {"UID=me;PWD=secret123;DSN=x", "UID=me;PWD=***;DSN=x"},
        {"pwd={se;cret}", "pwd=***"},
        {"Password=secret123\nnext line", "Password=***\nnext line"},
        {"PWD=a;PASSWORD=b", "PWD=***;PASSWORD=***"},
        {"no secret here", "no secret here"},
        {"PWD=", "PWD=***"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::odbc::MaskSecrets(c.text), c.masked) << c.text;
}

} // namespace
