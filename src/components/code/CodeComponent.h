// CInstCode: the code component, a program text written by the user inside
// a schematic. One class serves four type ids; the mode (set by the factory
// row) decides what the text is:
//   0 (22, "Assembler")       staged assembler text, assembled into a block;
//   1 (69, "CodeGEdit")       plain text, kept, drawn and stored only;
//   2 (154, "Code")           "Code" language, compiled to assembler text;
//   3 (155, "CodeEditEvents") an "Events" script whose handlers run when
//                             triggers and MIDI messages arrive.
// The stream base owns the assembler text and the block built from it; this
// class keeps its connectors in step with the block's declarations (inputs
// at x 0, outputs right of the code area, output 0 fixed), lays out its
// variables in the sound process's data block, runs Events handlers, draws
// its box with the text and stores itself (CodeComponentStorage.cpp).
//
// Connectors whose declaration disappeared while linked stay as
// placeholders (Template, 20) with their links; unlinked ones go to the
// spare lists and are reused first. Declared Stream (39) and StreamBoolean
// (44) connectors follow the stream kind linked to them.
#pragma once

#include <memory>
#include <vector>

#include "codegen/stream/StreamBase.h"
#include "components/code/CodeEditWnd.h"
#include "core/graph/SystemReach.h"

class CInstCode : public CInstDynBase2,
                  public pf::Reaches<pf::SystemReach::kMachineCode> {
public:
    static constexpr int kModeAssembler = 0;
    static constexpr int kModeText = 1;
    static constexpr int kModeCode = 2;
    static constexpr int kModeEvents = 3;
    // The counts of the stored form are bytes: no more connectors than this
    // are made from declarations.
    static constexpr int kMaxDeclared = 255;
    // The code area in grid squares: at least 1 by 1, at most this.
    static constexpr float kMaxArea = 253.0f;

    CInstCode(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstCode() override;

    void SetMode(int mode) { m_mode = mode; } // the factory rows [gui]
    int GetMode() const { return m_mode; }   // [any]

    // ===== Slots of CInstBase, in interface order ===========================
    // The box: shadows, panel in the mode's colour, pins, the white code area
    // with the text, and the caption. [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place, const Gdiplus::RectF* clip) override;
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override;
    // (area width + 4) by (area height + 2) squares from one square up and
    // left of the grid position; nothing without a symbol. [gui]
    void GetExtent(int& x, int& y, int& width, int& height, float zoom) override;
    // A plain press (kind 0) opens the in-place editor. [gui]
    void OnLButtonDown(CMouseEvent* event) override;
    // The edit-area test, in squares relative to the component. [gui]
    bool OnLButtonDblClk(float x, float y) override;
    void LoadData(CArchive& archive, WORD fileVersion) override; // CodeComponentStorage.cpp [gui]
    void SaveData(CArchive& archive) override;                  // CodeComponentStorage.cpp [gui]
    // The box size in squares: the code area is 4 by 2 smaller, at least 1
    // by 1 (at most kMaxArea); the outputs move to its right edge. [gui]
    void SetWidth(float width, float height) override;
    bool IsResizable() override; // true [gui]
    // Tells the upstream side the types of the non-stream inputs, then
    // builds the block from the text unless it came from the file. [gui]
    void OnAfterLoad() override;
    // A link restored onto a connector taken off brings it back. [gui]
    void OnInLinkChanged(short inIndex) override;
    // An adapting output lost a link: back to Stream, and the outputs relink
    // so the remaining links settle the kind. [gui]
    void OnOutLinkChanged(short outIndex) override;
    // The declared outputs first, then upstream, then the private variables,
    // then the inputs' variables at the inputs' offsets; once per stamp.
    // (engine lock held) [any]
    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override;
    // Declared output index - 1's offset; 0 for output 0 and past them. [any]
    int R2L_GetOffset(short index) override;
    // The Events value named like the output. [any]
    float R2L_GetFloat(int stamp, short index) override;
    // Events mode: the script's dump; else the assembler text. [any]
    CString R2L_GetString(int stamp, short index, int mode) override;
    // Events mode: the input's "trigger" handler. [any]
    void L2R_TriggerId(int stamp, short index) override;
    // Events mode: the input's "midievent" handler. [midi]
    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2, short index) override;
    // The undo and redo of text edits: the first item is the text. [gui]
    void OnEditDone(CPtrArray* items) override;
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
    // A declared non-stream input asks upstream for its type, once per
    // stamp; else the base's pass downstream. [gui]
    void L2R_LinkChanged(int stamp, short index) override;
    // An adapting output takes the kind asked for, once per stamp. [gui]
    void R2L_SetInOutType(int stamp, int type, short index) override;
    bool IsOutAdapts(short outIndex) override; // declared Stream or StreamBoolean [any]

    // ===== Operations of the code component =================================
    // The in-place editor's text changed (typing, cut, paste, undo ...). [gui]
    void OnTextChanged();
    // Replaces the text from outside the editor (edit done, undo). [gui]
    void SetText(const CString& text);
    // Builds the block when asked and, in Events mode, re-reads the script.
    // [gui]
    void Reparse(bool build);
    // Brings the connectors in line with the declarations; keepExtra keeps
    // connectors beyond them (loading). [gui]
    void RebuildConnectors(bool keepExtra);
    void AddInput(int type);  // [gui]
    void AddOutput(int type); // [gui]
    void RemoveLastInput();   // [gui]
    // Re-types the declared Stream connectors; a stamp other than -1 passes
    // the kind upstream. [gui]
    void SetStreamKind(int type, int stamp);
    bool IsInputName(const CString& name) const;  // [any]
    // The declared inputs' names: the data and sound initialisation of the
    // stream base leaves their variables alone. [any]
    bool IsInputVariable(const CString& name) const override { return IsInputName(name); }
    bool IsOutputName(const CString& name) const; // [any]
    // Opens the in-place editor over the code area. [gui]
    void OpenEditor();
    // The in-place editor closed: the schematic window records the edit.
    // [gui]
    void NotifyTextEdit(const CString& oldText, const CString& newText, bool flagA, bool flagB);

    const CString& GetSourceText() const { return m_sourceText; }
    float GetAreaWidth() const { return m_areaWidth; }
    float GetAreaHeight() const { return m_areaHeight; }
    int GetStreamKind() const { return m_streamKind; }
    bool IsCodeFromFile() const { return m_bCodeFromFile; }
    CCodeEditWnd* GetEditor() const { return m_pEditor.get(); }
    CCodeEditWnd* GetDisplayEditor() const { return m_pDisplay.get(); }
    size_t GetSpareInputCount() const { return m_spareInputs.size(); }
    size_t GetSpareOutputCount() const { return m_spareOutputs.size(); }
    // The panel colour of the mode; 0 (none) for plain text. [any]
    Gdiplus::ARGB GetPanelColour() const;

private:
    static float ClampArea(float size);
    // The connector type of a declared type under the current stream kind.
    int MapDeclaredType(int declared) const;
    int DeclaredInputType(int i) const;
    int DeclaredOutputType(int j) const;
    int DeclaredInputCount() const;
    int DeclaredOutputCount() const;
    // Text to assembler text as the mode says (Code: compiled); triggers
    // output 0 for a compile inside an engine.
    void UpdateAsmText(const CString& text);
    void TriggerOutput0();
    // Whether the component lies in the module the engine's window shows.
    bool IsShown() const;
    // The pixel rectangle of the code area with its top-left grid corner at
    // (left, top) pixels, as the in-place editor covers it.
    Gdiplus::Rect EditRect(float left, float top, float zoom) const;
    // The stored form's reader of one block (storage).
    std::unique_ptr<CCode> ReadBlock(CArchive& archive, WORD fileVersion);
    // Writes one block, or has-block 0 when the record cannot hold it.
    static void WriteBlock(CArchive& archive, const CCode* block);

    bool m_bCodeFromFile = false;
    std::unique_ptr<CCodeEditWnd> m_pEditor;
    std::unique_ptr<CCodeEditWnd> m_pDisplay;
    int m_mode = kModeAssembler;
    std::vector<CInConnector*> m_spareInputs;   // owned; most recently removed first
    std::vector<COutConnector*> m_spareOutputs; // owned
    CString m_sourceText;
    int m_streamKind = 39;
    float m_areaWidth = 20.0f;
    float m_areaHeight = 18.0f;
    int m_typeStamp = -1; // the last type propagation (R2L_SetInOutType, L2R_LinkChanged)
};
