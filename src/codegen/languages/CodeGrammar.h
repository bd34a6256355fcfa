// CCodeGrammar: the grammar of the "Code" language, driving a CCodeCompiler:
// one parse of a program, with the state the parse keeps.
//
// A program is any number of declarations, then any number of body items
// (stage, hop and loop blocks and statements); the first text no rule fits
// ends it, silently. Alternatives are tried in order and the first that
// matches wins; a failed alternative gives back its text but not the actions
// that already ran inside it. Comments and white space may stand before every
// token (CCommentSkipGrammar). Keywords are literal prefixes: "monoinx;"
// declares the input x. A scalar name is the longest declared scalar the
// text begins with, whatever follows it; an array element is read only where
// an array name reaches further than any scalar name.
//
// The rules are built once per program, immutable, and shared by every
// parse on every thread; a CCodeGrammar holds the two name tables and the
// nesting of one compilation, so it serves one parse. [any]
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

class CCodeCompiler;

class CCodeGrammar {
public:
    // Names a program can use, filled as its declarators are read.
    // A set of names that finds the longest one a text begins with in time
    // linear in the length it matches, however long the names are.
    class CNameTrie {
    public:
        void Add(const std::string& name);
        // Length of the longest name the text [first, last) begins with, 0
        // when none does.
        size_t LongestPrefix(const char* first, const char* last) const;

    private:
        // A character of a name; the children of a node form a list.
        struct SNode {
            char c = 0;
            bool ends = false; // a name ends with this character
            int firstChild = -1;
            int nextSibling = -1;
        };
        int Child(int node, char c) const;

        std::vector<SNode> m_nodes = std::vector<SNode>(1); // [0] is the root
    };

    struct SNameTables {
        std::unordered_set<std::string> scalars; // inputs, outputs, scalar declarators
        std::unordered_set<std::string> arrays;
        std::unordered_set<std::string> maxNames; // each array's name with "max"
        CNameTrie scalarPrefixes;
        CNameTrie arrayPrefixes;

        // Length of the longest entry the text [first, last) begins with, 0
        // when none does.
        size_t ScalarMatch(const char* first, const char* last) const;
        size_t ArrayMatch(const char* first, const char* last) const;
        void AddScalar(const std::string& name);
        void AddArray(const std::string& name);
    };

    explicit CCodeGrammar(CCodeCompiler& compiler) : m_compiler(compiler) { }
    CCodeGrammar(const CCodeGrammar&) = delete;
    CCodeGrammar& operator=(const CCodeGrammar&) = delete;

    // Reads text from its start to its first zero byte.
    void Parse(const char* text);

    CCodeCompiler& m_compiler;
    SNameTables m_names;
    // How many factors the parse is inside, to bound its recursion.
    int m_nesting = 0;
};
