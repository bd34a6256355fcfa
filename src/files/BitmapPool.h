// CBitmapPool: the images of a schematic, one holder per distinct picture,
// each with the count of components that use it. Every engine has one pool;
// one program-wide pool serves components that belong to no engine.
//
// Stored form (a section of the schematic stream): the count n (u32), then
// per holder the byte length L (u32) of its PNG image and the L bytes; L is 0
// for a holder without an image. Components store the position of their
// holder in this list.
//
// The pools are used with the graph mutex held: on the GUI thread, or by a
// component that a trigger of another thread walking the graph reaches.
#pragma once

#include <cstdint>
#include <vector>

#include "core/graph/BitmapHolder.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/String.h"

// The decoded images one pool may hold, in pixels: 1 GiB of 32-bit ARGB
// (four images of the largest size the decoders accept). A schematic of a
// few kilobytes can name images of 8192 x 8192 pixels each; past this the
// pool refuses them instead of running the machine out of memory.
inline constexpr uint64_t kImagePoolPixelBudget = uint64_t(1) << 28;   // 268,435,456

class CBitmapPool {
public:
    CBitmapPool() = default;
    // Deletes every holder the pool owns, also those set aside by a save
    // that has not ended.
    ~CBitmapPool();
    CBitmapPool(const CBitmapPool&) = delete;
    CBitmapPool& operator=(const CBitmapPool&) = delete;

    // Deletes every holder of the list and empties it; the saved list stays.
    void Clear();

    // Takes the holder into the pool and raises its count; gives the pooled
    // holder. When the pool already has the same picture, `holder` is
    // deleted and the pooled one given instead. A holder that is already in
    // the pool just has its count raised. Null gives null.
    CBitmapHolder* Add(CBitmapHolder* holder);

    // Add of a holder loaded from the file; null when no file is there.
    CBitmapHolder* AddFile(const CString& path);

    // The holder at `index` with its count raised; null (no count changed)
    // outside the list.
    CBitmapHolder* GetAt(int index);

    // The position of the holder; 0 also when it is not in the pool (use
    // Contains to tell).
    int IndexOf(const CBitmapHolder* holder) const;
    bool Contains(const CBitmapHolder* holder) const;

    // The pooled holder with the same picture, or null.
    CBitmapHolder* FindEqual(const CBitmapHolder* holder) const;

    // Lowers the count of the holder; true when it reached 0. The holder
    // stays in the pool until the next Purge. A holder that is not in the
    // pool, or whose count is already 0, gives false.
    bool Release(CBitmapHolder* holder);

    // Removes every holder whose count is 0 and, when asked, deletes it.
    void Purge(bool deleteHolders);

    // Saving for export: BeginSave; Save; the components store IndexOf of
    // their holders; EndSave. BeginSave sets the unused holders aside so
    // that the stored positions are those of the stream, and takes in, for
    // the time of the save, every holder of `referenced` that is not in the
    // pool (a component's image that never came through it), so that no
    // component stores the position of another's picture. EndSave puts the
    // list back as it was.
    void BeginSave(const std::vector<CBitmapHolder*>& referenced = {});
    // BeginSave for the save of one module (an export): the list holds only
    // the holders of `used`, those a save of the module names (see
    // BeginUseRecord), so no other module's picture goes with it.
    void BeginSaveOf(const std::vector<CBitmapHolder*>& used);
    // Records the holders IndexOf is asked for until EndUseRecord, which
    // gives those of the pool, each once, in pool order: a trial save of a module between the two tells
    // which pictures it uses.
    void BeginUseRecord();
    std::vector<CBitmapHolder*> EndUseRecord();
    // CArchiveException readOnly on a loading archive.
    void Save(CArchive& ar);
    void EndSave();

    // Appends a holder per stored entry, count 0; an entry without an image
    // gives an empty holder, so that stored positions stay right. Components
    // then take their holders with GetAt, and Purge(true) drops the rest.
    // The decoded pixels of the pool's images count against
    // kImagePoolPixelBudget: an image that would take the pool past it is
    // not decoded and its entry keeps an empty holder too. One message
    // tells the refusals of a load: "Image pool: '...' is too large (w x h)"
    // for one image, "Image pool: N images of '...' are too large; the
    // largest is w x h" for several.
    // CArchiveException writeOnly on a storing archive; a truncated stream
    // ends in CArchiveException with the entries read so far appended.
    void Load(CArchive& ar, int fileVersion);

    int GetCount() const { return int(m_list.size()); }
    // The pixels of the images in the list.
    uint64_t GetDecodedPixels() const;

private:
    bool IsBorrowed(const CBitmapHolder* holder) const;

    std::vector<CBitmapHolder*> m_list;
    std::vector<CBitmapHolder*> m_savedList;
    std::vector<CBitmapHolder*> m_borrowed;   // in the list during a save, not owned
    // The holders asked for while a use record runs; IndexOf is a query
    // for its callers, so the record does not make it a change.
    mutable std::vector<const CBitmapHolder*> m_asked;
    bool m_recording = false;
};

// The pool of the components that belong to no engine; cleared at exit.
CBitmapPool& GetGlobalBitmapPool();
