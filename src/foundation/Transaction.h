#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/KeyDataList.h"
#include "foundation/LinkedList.h"

class BaseControl;
class UndoableObject;
class Vector;

// The id by which undo records find an object again. Objects take ids from 0 upwards;
// the top value means "no object".
using TransactionId = uint32_t;
constexpr TransactionId kNoTransactionId = UINT32_MAX;

// Kinds of undo record, as GetTransactionType reports them.
enum TransactionType {
    kObjectTransactionType = 1,
    kTransactionMarkerType = 2,
    kSpecialTransactionType = 3,
};

// One undoable step. Records live in the control's undo and redo lists, which own them.
class BaseTransaction : public LinkedListObject {
public:
    BaseTransaction() = default;
    ~BaseTransaction() override = default;

    virtual int GetCode() const { return 4; }
    virtual int GetTransactionType() const = 0;
    // Replays the step: backwards when `undo` is set (the record came off the undo
    // list), forwards when it came off the redo list.
    virtual void Apply(bool undo) = 0;

    // The transaction id of the object concerned; kNoTransactionId when none.
    TransactionId targetId = kNoTransactionId;
};

// Start or end of a group of records that undo and redo move as one.
class TransactionMarker : public BaseTransaction {
public:
    explicit TransactionMarker(bool start) : flag(start ? 1 : 0) {}

    int GetTransactionType() const override { return kTransactionMarkerType; }
    void Apply(bool) override {}

    bool IsStart() const { return flag == 1; }

    // 1 for a group start, 0 for a group end.
    uint8_t flag;
};

// One edit of one object, as the differences between its key data before and after.
// Undoing applies the before side to the object, redoing the after side; a record of a
// creation or a deletion removes the object or makes it again from its whole key data.
class ObjectTransaction : public BaseTransaction {
public:
    ObjectTransaction() = default;
    ~ObjectTransaction() override;

    int GetCode() const override { return -1; }
    int GetTransactionType() const override { return kObjectTransactionType; }
    void Apply(bool undo) override;

    // Ends the step: compares the object's key data now with beforeElement and pushes
    // the record on the control's undo list, or destroys the record when nothing
    // changed (or there is no control). The record is not to be used afterwards.
    void Finish();

    // Takes the object out of the scene for the render thread to destroy (a trace image,
    // which lives outside it, is destroyed by its view).
    static void RemoveObject(BaseControl& control, UndoableObject& object);
    // Notes where the object stands in the scene list (before which object), so that an
    // object this record makes again comes back to its place.
    void NotePlace(const UndoableObject& object);

    // The object's element captured when the step began; owned until the step ends.
    KeyDataSublist* beforeElement = nullptr;
    // The object's information (its name) when the step began: a deleted object comes
    // back with it.
    KeyDataList beforeInformation;
    KeyDataList undoData;
    KeyDataList redoData;
    // The step created the object.
    uint8_t created = 0;
    // The object no longer existed when the step ended.
    uint8_t deleted = 0;
    // Where the object stood in the scene list when its place was noted: before the object
    // with this id (kNoTransactionId: last). Not noted for an object outside the list.
    uint8_t placeNoted = 0;
    TransactionId followedBy = kNoTransactionId;

private:
    // Puts a top-level object that this record made again back to the place noted.
    void PutInPlace(BaseControl& control, LinkedListObject& made) const;
};

// A plan-wide edit: moving the whole plan, or changing the current floor level.
class SpecialTransaction : public BaseTransaction {
public:
    // kChangeGroundFloorDelta: the ground floor's offset (FloorState double 9) moved by
    // the delta.
    enum Kind { kMovePlanOffset = 1, kChangeFloorLevelDelta = 2, kChangeGroundFloorDelta = 3 };

    explicit SpecialTransaction(int kind) : kind(kind) {}

    int GetTransactionType() const override { return kSpecialTransactionType; }
    void Apply(bool undo) override;

    // Keeps the move of the plan (kMovePlanOffset) and pushes the record on the
    // control's undo list, which takes it over.
    void Record(const Vector& offset);
    // Keeps the change of the floor level (kChangeFloorLevelDelta) or of the ground
    // floor's offset (kChangeGroundFloorDelta) and pushes the record.
    void Record(double delta);

    int32_t kind;
    KeyDataList data;
};

// Writes into `undo` and `redo` what differs between the children of an object's element
// before an edit and after it: `undo` holds what brings the after state back to the
// before state, `redo` the other way. Elements are compared by key; sublists of models,
// materials, groups, coverings, holes and moldings are paired by their
// "transactionObjectId", other sublists by name and order of occurrence. A partial record
// of a child is marked with the child's kind and id; a material's record holds the
// material's whole side.
//
// A member that only one side has is taken away on the other: an added or removed child
// adds "removedTransactionId" entries for every id it holds; any other sublist or element
// adds a "removedKey" element naming it (kRemovedKey) to the list that held it, but a
// flag written only in one of its states ("TRUE" or "FALSE"), which gets its other state.
void ComputeKeyDataDifference(const KeyDataList& before, const KeyDataList& after,
                              KeyDataList& undo, KeyDataList& redo);

// The key of the element that names, in an undo record, a key that applying the record
// takes away: the edit brought the key (its undo) or took it (its redo). Readers put what
// the key held back to its state without it: no picture, no texture, flag off. Only undo
// records hold it, never a plan.
inline constexpr char kRemovedKey[] = "removedKey";

// The key of the element that, in the undo record of a removed child with an id of its
// own, holds the id of the sibling the child stood before (one the edit kept), so that the
// reader puts the child back in its place rather than last. Only undo records hold it.
inline constexpr char kPlacedBeforeKey[] = "placedBeforeTransactionId";

// Whether `keys` names `key` as taken away (ASCII case folded).
bool RecordRemovesKey(const KeyDataList& keys, std::string_view key);

// Takes out of `keys`, at every depth, the elements that only undo records hold (the ids
// and keys a record takes away, a child's place), and the children that held nothing else:
// what stays is keys as a plan holds them. For keys read from a record and kept to be
// written again as they were asked for. True when anything was taken out.
bool DropRecordMarks(KeyDataList& keys);

// True for a record that is a group-start marker.
bool IsGroupStart(const LinkedListObject* record);
// True for any group marker.
bool IsGroupMarker(const LinkedListObject* record);
