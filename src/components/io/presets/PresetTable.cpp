/*
 * Turns the stored values of parameters into a text table, and parses such a table, or an older
 * layout with one value per line, back into them. Writing picks the targets that store presets and
 * emits a header and one block of lines for each, in the order given. Reading is a single forward
 * pass: one line reader holds the position, the heading decides the layout, and a block without a
 * matching target still has to consume its lines, or the next block would start in the wrong
 * place. Nothing is rolled back, so values set before a file ends early stay set.
 */
#include "components/io/presets/PresetTable.h"

#include <algorithm>
#include <cstdint>

#include "platform/mfc/Numbers.h"

namespace pf::presets {
namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kArrayType = "Float Array";
// Has to equal the length of kArrayType: ReadRow compares just this many characters, so that
// "Float Array (16)" still counts as an array type.
constexpr size_t kArrayTypeLength = 11;

// ---------------------------------------------------------------------------
// Writing

std::string FormatValue(float value)
{
    // Six digits follow the point, so 0.5 becomes 0.500000 and 0.0000004 becomes 0.000000. A value
    // read back can differ from the stored one by that rounding.
    return FormatC("%f", double(value));
}

std::string FormatInt(int value)
{
    return FormatC("%d", value);
}

// The counts stand before the rows because the reader loops by them. rows counts parameters, not
// lines: an array adds a line per element without raising it. The number of name columns follows
// the first target, while WriteValues goes by each target's own program count.
void WriteHeader(std::string& out, PresetTarget& first, int rows, const PresetOptions& options,
    const std::vector<std::string>& saveNames)
{
    const int programs = options.currentProgramOnly ? 1 : first.PresetProgramCount();
    out += options.ordering ? kTableHeadingWithOrdering : kTableHeading;
    out += kLineEnd;
    out += "Number of programs = " + FormatInt(programs) + kLineEnd;
    out += "Number of parameters = " + FormatInt(rows) + kLineEnd;
    out += kLineEnd;
    out += "Parameter\tType\t";
    if (options.ordering)
        out += "Order\t";
    if (options.currentProgramOnly) {
        // A negative current program has no name column of its own.
        const int current = first.PresetCurrentProgram();
        // A single name is taken for the current program whatever its index. With names A, B, C,
        // current program 1 gives B, and current program 5 falls back to the heading 1.
        if (saveNames.size() == 1)
            out += saveNames[0];
        else if (current >= 0 && saveNames.size() > size_t(current))
            out += saveNames[size_t(current)];
        else
            out += "1";
    } else {
        // Missing names become one-based numbers: four programs with the names A and B give A, B,
        // 3, 4. The tab after the last name disappears again in SplitColumns.
        for (int i = 0; i < programs; ++i)
            out += (size_t(i) < saveNames.size() ? saveNames[size_t(i)] : FormatInt(i + 1)) + "\t";
    }
    out += kLineEnd;
}

// The values of one element: the current value, or one per program.
void WriteValues(std::string& out, PresetTarget& target, int element, const PresetOptions& options)
{
    if (options.currentProgramOnly) {
        out += FormatValue(target.CurrentPresetValue(element));
    } else {
        const int programs = target.PresetProgramCount();
        for (int p = 0; p < programs; ++p) {
            if (p > 0)
                out += "\t";
            out += FormatValue(target.StoredPresetValue(p, element));
        }
    }
    // Every row ends its line, also one without values, so the next row
    // starts on a line of its own.
    out += kLineEnd;
}

void WriteSingleRow(std::string& out, PresetTarget& target, const PresetOptions& options)
{
    out += target.PresetName() + "\tFloat\t";
    if (options.ordering)
        out += FormatInt(target.PresetOrder()) + "\t";
    WriteValues(out, target, 0, options);
}

// The title line carries name, type and element count but no values; one line per element follows.
// Those lines leave the type column, and the order column if there is one, empty, so that the
// values stand under their program names. The reader drops the empty columns.
void WriteArrayRows(std::string& out, PresetTarget& target, const PresetOptions& options)
{
    const int elements = target.PresetElementCount();
    out += target.PresetName() + "\tFloat Array (" + FormatInt(elements) + ")";
    if (options.ordering)
        out += "\t" + FormatInt(target.PresetOrder()) + "\t";
    out += kLineEnd;
    for (int e = 0; e < elements; ++e) {
        out += FormatInt(e + 1) + "\t\t";
        if (options.ordering)
            out += "\t";
        WriteValues(out, target, e, options);
    }
}

// ---------------------------------------------------------------------------
// Reading

bool IsSpace(char c)
{
    // Direct comparison keeps the result independent of the locale and defined for bytes above
    // 127, which may be negative as char.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Lines of the file, each without its LF or CR LF end.
class LineReader {
public:
    // Keeps a reference only, so the string has to outlive the reader.
    explicit LineReader(const std::string& bytes) : m_bytes(bytes) { }

    bool AtEnd() const { return m_at >= m_bytes.size(); }

    // The next line; false (and an empty line) at the end of the file.
    bool Next(std::string& line)
    {
        line.clear();
        if (AtEnd())
            return false;
        size_t end = m_bytes.find('\n', m_at);
        if (end == std::string::npos)
            end = m_bytes.size();
        size_t cut = end;
        // The test against m_at keeps an empty line at the very start of the file from reading
        // before the first byte.
        if (cut > m_at && m_bytes[cut - 1] == '\r')
            --cut;
        line.assign(m_bytes, m_at, cut - m_at);
        // Steps over the LF. If the last line has none, this lands one past the size, which AtEnd
        // also takes as the end; after a final LF it lands on the size, so no extra empty line
        // follows.
        m_at = end + 1;
        return true;
    }

    // A key line: the integer after its first "=" (the whole line without one).
    bool NextKey(int& value)
    {
        std::string line;
        const bool read = Next(line);
        const size_t equals = line.find('=');
        value = AtoiSaturating(Trim(equals == std::string::npos ? line : line.substr(equals + 1)).c_str());
        return read;
    }

    // value is overwritten even at the end of the file, so callers have to test the result before
    // they use it.
    bool NextValue(float& value)
    {
        std::string line;
        const bool read = Next(line);
        value = float(AtofC(Trim(line).c_str()));
        return read;
    }

private:
    const std::string& m_bytes;
    size_t m_at = 0;
};

// The columns of a row: surrounding white space (TAB included) is removed
// before each column is taken, so empty columns disappear.
std::vector<std::string> SplitColumns(const std::string& text)
{
    std::vector<std::string> columns;
    // The remaining text always ends where the row ends, so its trimmed end
    // is found once.
    size_t end = text.size();
    while (end > 0 && IsSpace(text[end - 1]))
        --end;
    size_t at = 0;
    while (true) {
        while (at < end && IsSpace(text[at]))
            ++at;
        if (at >= end)
            return columns;
        // The limit to end covers both the last column, where no tab is found, and a tab inside
        // the trimmed tail. "Float", two tabs, "0.5", a space and a tab give the columns "Float"
        // and "0.5". A space before a tab inside the row stays in its column.
        const size_t tab = std::min(text.find('\t', at), end);
        columns.push_back(text.substr(at, tab - at));
        at = tab;
    }
}

float ColumnValue(const std::string& column)
{
    return float(AtofC(column.c_str()));
}

// Null is an ordinary result: the callers go on without a target so that the lines of the block
// are still consumed.
PresetTarget* FindTarget(const std::vector<PresetTarget*>& targets, const std::string& name)
{
    for (PresetTarget* target : targets)
        if (target->PresetName() == name)
            return target;
    return nullptr;
}

// One load: Read runs once, from the heading on, and fills m_load as it goes. The object refers to
// the caller's bytes, targets and options without copying them, so it must not outlive the call
// that creates it.
class FileReader {
public:
    FileReader(
        const std::string& bytes, const std::vector<PresetTarget*>& targets, const PresetOptions& options)
        : m_lines(bytes), m_targets(targets), m_options(options)
    { }

    PresetLoad Read()
    {
        std::string heading;
        m_lines.Next(heading);
        // A heading followed by tabs still matches. Without a tab, find gives npos and substr
        // keeps the whole line.
        heading = heading.substr(0, heading.find('\t'));
        m_load.tableLayout = heading == kTableHeading || heading == kTableHeadingWithOrdering;
        m_load.fileHasOrdering = heading == kTableHeadingWithOrdering;
        m_lines.NextKey(m_load.programCount);
        m_lines.NextKey(m_load.parameterCount);
        std::string ignored;
        // The line after the counts is passed over whatever it holds; WriteHeader leaves it blank.
        m_lines.Next(ignored);
        // The caller still gets the layout flags and the counts as read, but no target is touched
        // and loadedNames stays unset.
        if (m_load.programCount <= 0 || m_load.parameterCount <= 0)
            return m_load;
        if (m_load.tableLayout)
            ReadTable();
        else
            ReadColumns();
        return m_load;
    }

private:
    // ---- column layout

    void ReadColumns()
    {
        // A block is a name line, a type line, one or two count lines and then the values.
        // m_options plays no part in this layout: values go to every program the target accepts,
        // and no order numbers are set.
        for (int block = 0; block < m_load.parameterCount && !m_lines.AtEnd(); ++block) {
            std::string name;
            std::string type;
            m_lines.Next(name);
            m_lines.Next(type);
            PresetTarget* target = FindTarget(m_targets, name);
            if (type == kArrayType)
                ReadColumnArray(target);
            else
                ReadColumnSingle(target);
        }
    }

    void ReadColumnArray(PresetTarget* target)
    {
        int arrays = 0;
        int size = 0;
        // The number of programs comes first, then the values per program. With 2 and 3, the next
        // three lines belong to program 0 and the three after them to program 1.
        m_lines.NextKey(arrays);
        m_lines.NextKey(size);
        // With no values per program the loop below would consume no lines, so its end-of-file
        // test could not stop a huge program count.
        if (size <= 0)
            return;
        for (int p = 0; p < arrays && !m_lines.AtEnd(); ++p) {
            // A program the target does not have takes nothing, so it is
            // not re-applied either.
            bool stored = false;
            for (int e = 0; e < size; ++e) {
                float value = 0.0f;
                if (!m_lines.NextValue(value))
                    return;
                if (target && target->SetStoredPresetValue(p, e, value))
                    stored = true;
            }
            // stored is set only through a target, so target is not null here. Waiting for the
            // whole program re-applies it once instead of once per element.
            if (stored && p == target->PresetCurrentProgram())
                target->ReapplyPreset();
        }
    }

    void ReadColumnSingle(PresetTarget* target)
    {
        int size = 0;
        m_lines.NextKey(size);
        for (int i = 0; i < size; ++i) {
            float value = 0.0f;
            if (!m_lines.NextValue(value))
                return;
            // Values without a target, or for programs beyond its count, are read and dropped,
            // which keeps the next block aligned. A count larger than the file stops at the
            // failing NextValue.
            if (target && i < target->PresetProgramCount()) {
                target->SetStoredPresetValue(i, 0, value);
                if (i == target->PresetCurrentProgram())
                    target->ReapplyPreset();
            }
        }
    }

    // ---- table layout

    void ReadTable()
    {
        std::string header;
        m_lines.Next(header);
        const std::vector<std::string> columns = SplitColumns(header);
        // The leading columns are the fixed headings Parameter, Type and, with ordering, Order.
        // Parameter, Type, A, B therefore gives the names A and B joined by CR LF.
        const size_t skipped = m_load.fileHasOrdering ? 3 : 2;
        std::string names;
        for (size_t i = skipped; i < columns.size(); ++i)
            names += (i > skipped ? "\r\n" : "") + columns[i];
        // Set even when there are no names, which tells the caller that the header was reached.
        m_load.loadedNames = names;
        // parameterCount counts parameters, not lines: ReadRow takes the element lines of an array
        // together with its title line.
        for (int row = 0; row < m_load.parameterCount && !m_lines.AtEnd(); ++row)
            ReadRow();
    }

    void ReadRow()
    {
        std::string line;
        m_lines.Next(line);
        // The name is cut off first and left untrimmed, because it has to equal PresetName
        // exactly. Gain, Float, 0.5, 0.7 separated by tabs gives the name Gain and the columns
        // Float, 0.5 and 0.7.
        const size_t tab = line.find('\t');
        const std::string name = tab == std::string::npos ? std::string() : line.substr(0, tab);
        std::vector<std::string> columns
            = SplitColumns(tab == std::string::npos ? line : line.substr(tab + 1));
        PresetTarget* target = FindTarget(m_targets, name);
        if (columns.empty())
            return;
        size_t next = 0;
        const std::string type = columns[next++];
        // Taking the order column below would run past the end of a row that has only a type.
        if (next == columns.size() && m_load.fileHasOrdering)
            return;
        const std::string order = m_load.fileHasOrdering ? columns[next++] : std::string();
        if (type == "Float" && next == columns.size())
            return;
        // Order numbers are applied only when the option is on and the file has them; a negative
        // number leaves the target's order as it is.
        if (target && m_options.ordering && m_load.fileHasOrdering) {
            const int number = AtoiSaturating(order.c_str());
            if (number >= 0)
                target->SetPresetOrder(number);
        }
        // An array is read even without a target, because its element lines would otherwise be
        // taken for parameter rows. Each other type, not only "Float", is read as single values.
        if (type.compare(0, kArrayTypeLength, kArrayType) == 0)
            ReadArrayElements(target, ElementCountOf(type));
        else
            ReadSingleValues(target, columns, next);
    }

    static int ElementCountOf(const std::string& type)
    {
        // In "Float Array (16)" the brackets are at 12 and 15, so two characters from 13 on give
        // 16. Without a proper pair the count is 0 and no element lines are consumed.
        const size_t open = type.find('(');
        const size_t close = type.find(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            return 0;
        return AtoiSaturating(type.substr(open + 1, close - open - 1).c_str());
    }

    void ReadSingleValues(PresetTarget* target, const std::vector<std::string>& columns, size_t first)
    {
        if (!target)
            return;
        // The first value column goes into the target's current program, however many columns the
        // row has.
        if (m_options.currentProgramOnly) {
            if (first < columns.size()
                && target->SetStoredPresetValue(
                    target->PresetCurrentProgram(), 0, ColumnValue(columns[first])))
                target->ReapplyPreset();
            return;
        }
        const int current = target->PresetCurrentProgram();
        const int programs = target->PresetProgramCount();
        // The signed comparison keeps a negative program count from turning into a huge unsigned
        // one. Columns beyond the target's programs are ignored.
        for (size_t i = first; i < columns.size() && int64_t(i - first) < programs; ++i) {
            const int program = int(i - first);
            target->SetStoredPresetValue(program, 0, ColumnValue(columns[i]));
            if (program == current)
                target->ReapplyPreset();
        }
    }

    // The target re-applies once, after the last element line, when a value
    // went into its current program.
    void ReadArrayElements(PresetTarget* target, int elements)
    {
        // Without a target the loop below only consumes the element lines.
        const int current = target ? target->PresetCurrentProgram() : -1;
        const int programs = target ? target->PresetProgramCount() : 0;
        bool currentChanged = false;
        for (int e = 0; e < elements && !m_lines.AtEnd(); ++e) {
            std::string line;
            m_lines.Next(line);
            if (!target)
                continue;
            // The first column is the element number, which does not place the value: the position
            // of the line does. A third line of 3, 0.25, 0.5 sets element 2 to 0.25 in program 0
            // and to 0.5 in program 1.
            const std::vector<std::string> columns = SplitColumns(line);
            if (m_options.currentProgramOnly) {
                if (columns.size() > 1 && target->SetStoredPresetValue(current, e, ColumnValue(columns[1])))
                    currentChanged = true;
                continue;
            }
            for (size_t j = 1; j < columns.size() && int64_t(j - 1) < programs; ++j)
                if (target->SetStoredPresetValue(int(j - 1), e, ColumnValue(columns[j]))
                    && int(j - 1) == current)
                    currentChanged = true;
        }
        if (currentChanged)
            target->ReapplyPreset();
    }

    LineReader m_lines;
    const std::vector<PresetTarget*>& m_targets;
    const PresetOptions& m_options;
    PresetLoad m_load;
};

} // namespace

bool AnyStoresInPresets(const std::vector<PresetTarget*>& targets)
{
    for (PresetTarget* target : targets)
        if (target->StoresPresetValues())
            return true;
    return false;
}

std::string WritePresetTable(const std::vector<PresetTarget*>& targets, const PresetOptions& options,
    const std::vector<std::string>& saveNames)
{
    std::vector<PresetTarget*> selected;
    for (PresetTarget* target : targets)
        if (target->StoresPresetValues())
            selected.push_back(target);
    if (selected.empty())
        return std::string();
    std::string out;
    // The count has to match the number of blocks written below, since the reader loops by it.
    // front() relies on the return above for an empty selection.
    WriteHeader(out, *selected.front(), int(selected.size()), options, saveNames);
    for (PresetTarget* target : selected) {
        if (target->IsPresetArray())
            WriteArrayRows(out, *target, options);
        else
            WriteSingleRow(out, *target, options);
    }
    return out;
}

PresetLoad ReadPresetFile(
    const std::string& bytes, const std::vector<PresetTarget*>& targets, const PresetOptions& options)
{
    return FileReader(bytes, targets, options).Read();
}

} // namespace pf::presets
