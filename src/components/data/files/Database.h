// The database components: DataBase holds a connection to an ODBC data
// source, Query runs an SQL statement on it and pushes the record set
// downstream, the record loop steps through the records and Get Fields
// reads one field of the current record. A record set travels only down
// RecordSet links and lives only while Query's push runs.
//
// SQL runs exactly as the schematic gives it; nothing is spliced in. Every
// database call is synchronous on the thread whose walk reaches the
// component (the graph mutex held). A database error never leaves the
// component that met it: it is shown as one "Database error: " message, the
// record set is closed and the walk that reached the component goes on.
// Error texts never hold the connect string or a password. DataBase and
// Query open nothing and run nothing while the engine holds its schematic back (CInstBase::IsHeldBack).
#pragma once

#include "components/data/DataComponents.h"
#include "core/graph/InstBase.h"
#include "platform/odbc/Database.h"
#include "core/graph/SystemReach.h"

// ===========================================================================
// CInstDataBase: a trigger on input 1 connects with input 0's connect
// string; success sets the open flag (output 1) and triggers output 1. The
// connection is closed with the component and not reopened after a load.
// ===========================================================================
class CInstDataBase : public CInstNamedByTable<CInstBase>,
                  public pf::Reaches<pf::SystemReach::kDatabases> {
public:
    using CInstNamedByTable::CInstNamedByTable;

    void OnAfterLoad() override;                                 // slot 47: output 1 with a new stamp [gui]
    bool R2L_GetBoolean(int stamp, short index) override;        // slot 70: the open flag on pin 1 [any]
    void L2R_TriggerId(int stamp, short index) override;         // slot 91: pin 1 [any]
    CDatabase* R2L_GetDataBase(int stamp, short index) override; // slot 185: any pin [any]

private:
    CDatabase m_database;
    bool m_open = false; // set by the first successful open, never cleared
};

// ===========================================================================
// CInstQuery: a trigger on input 2 runs input 1's SQL on input 0's
// connection and pushes the record set out of output 0; once the push has
// returned the record set is closed and Done (output 1) fires with a new
// stamp. Without a connection, or when the statement fails, nothing is
// pushed and Done stays silent.
// ===========================================================================
class CInstQuery : public CInstNamedByTable<CInstBase>,
                  public pf::Reaches<pf::SystemReach::kDatabases> {
public:
    using CInstNamedByTable::CInstNamedByTable;

    void L2R_TriggerId(int stamp, short index) override; // slot 91: pin 2 [any]
};

// ===========================================================================
// CInstGetFields: a record set pushed into input 0 (once per stamp) has
// input 1's field of its current record read into the field text (output
// 1), then output 1 triggers and the record set goes on out of output 0
// with the stamp it came with. A record set without result columns is
// passed on unread.
// ===========================================================================
class CInstGetFields : public CInstNamedByTable<CInstBase> {
public:
    using CInstNamedByTable::CInstNamedByTable;

    CString R2L_GetString(int stamp, short index, int mode) override;           // slot 65: any pin [any]
    void L2R_RecordSet(int stamp, CRecordset* recordSet, short index) override; // slot 186: pin 0 [any]

private:
    CString m_fieldText;
};

// ===========================================================================
// CInstRecordLoop: a record set pushed into input 0 (once per stamp) is
// pushed out of output 0 once for every record left, each with a new
// stamp, stepping to the next record after each push. The loop ends when a
// component downstream closed the record set.
// ===========================================================================
class CInstRecordLoop : public CInstNamedByTable<CInstBase> {
public:
    using CInstNamedByTable::CInstNamedByTable;

    void L2R_RecordSet(int stamp, CRecordset* recordSet, short index) override; // slot 186: pin 0 [any]
};
