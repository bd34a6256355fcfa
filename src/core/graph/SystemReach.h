// What a component class can do outside the program.
//
// A schematic is a program, and some of its components reach past it: they
// run machine code of their own, read or write files, list folders, start
// programs or hand addresses to the desktop, load plug-in libraries, or open
// databases. A schematic holding any of them runs only once the user trusts
// it. The decision belongs to the class, not to the type ids it happens to
// be registered under: such a class derives from `pf::Reaches<kind>`, so a
// new id of that class, or a class derived from it, is asked about too.
#pragma once

class CInstBase;

namespace pf {

enum class SystemReach {
    kNothing,
    kMachineCode,     // runs machine code of its own
    kFilesOrPrograms, // files, folders, programs, addresses handed to the desktop
    kPlugIns,         // loads and runs plug-in libraries
    kDatabases,       // opens databases and runs queries
};

// The trait's interface; component classes take it through Reaches<kind>.
class SystemReaching {
public:
    virtual ~SystemReaching() = default;
    virtual SystemReach GetSystemReach() const = 0;
};

template <SystemReach kind> class Reaches : public SystemReaching {
public:
    SystemReach GetSystemReach() const override { return kind; }
};

// The reach of the component's class; kNothing for a class without the
// trait. [any]
SystemReach SystemReachOf(const CInstBase& inst);

} // namespace pf
