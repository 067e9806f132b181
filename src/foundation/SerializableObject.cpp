/*
 * Manages two heap objects that a serializable object owns: `element`, the key data being written,
 * and `information`, a list of extra keys and values. An element is used up by one save, either
 * written to a stream and freed or moved into a caller's list. The information stays with the
 * object; copying and loading build a fresh list and pass it to SetInformationList, which frees
 * the old one.
 */
#include "foundation/SerializableObject.h"

#include "foundation/Trace.h"
#include "foundation/Transaction.h"

namespace {

const char kInformationName[] = "ObjectInformation";

bool HasMembers(const KeyDataList* list) {
    return list && !list->IsEmpty();
}

}  // namespace

SerializableObject::~SerializableObject() {
    delete element;
    SetInformationList(nullptr);
}

// The element is freed even when writing fails, so another attempt needs a new one.
bool SerializableObject::AttachObjectInformation(FILE* stream) {
    if (!element) return false;
    if (HasMembers(information))
        element->GetChildren()->AddSublist(kInformationName)->AppendCopiesOf(*information);
    const bool written = element->WriteBinary(stream);
    delete element;
    element = nullptr;
    return written;
}

void SerializableObject::WriteObjectInformation(std::string&) {}

void SerializableObject::CopyObjectInformation(const SerializableObject& other) {
    // A source without information leaves this object's own in place.
    if (&other == this || !HasMembers(other.information)) return;
    auto* copy = new KeyDataList;
    copy->AppendCopiesOf(*other.information);
    SetInformationList(copy);
}

void SerializableObject::SetInformationValue(KeyText key, KeyText value) {
    if (key.isNull || value.isNull) return;
    if (!information) information = new KeyDataList;
    // The old entry is removed first, so setting a key again does not leave both values in the
    // list.
    if (KeyDataElement* old = information->FindElement(key)) information->DeleteNode(old);
    information->AddString(key, value);
}

void SerializableObject::LoadInformation(KeyDataList& keys) {
    // A copy: the keys may be an undo record, read again at the next undo or redo.
    const KeyDataList* found = keys.GetSublist(kInformationName);
    // An undo record of the edit that gave the object its information takes it away.
    if (found == KeyDataList::SharedEmpty() && RecordRemovesKey(keys, kInformationName))
        SetInformationList(nullptr);
    // Keys that neither hold information nor record its removal leave the present list untouched.
    if (!HasMembers(found)) return;  // no information in the keys
    auto* copy = new KeyDataList;
    copy->AppendCopiesOf(*found);
    SetInformationList(copy);
}

void SerializableObject::SetInformationList(KeyDataList* list) {
    // The shared empty list belongs to no object; kept here, it would be deleted with this one.
    if (list == KeyDataList::SharedEmpty()) list = nullptr;
    if (information && information != list) delete information;
    information = list;
}

void SerializableObject::SaveInformation(KeyText name, KeyDataList& list) {
    WriteKeyData();
    if (!element) return;
    auto* wrapper = new KeyDataSublist(name);
    wrapper->GetChildren()->Add(element);
    // The wrapper's children hold the element now; clearing the pointer keeps the destructor from
    // freeing it again.
    element = nullptr;
    list.Add(wrapper);
}

void AppendXmlEscaped(std::string& buffer, std::string_view text) {
    // An overlong text is dropped whole, not cut, and the buffer stays as it was.
    if (text.size() > kMaxXmlPieceLength) {
        theTrace().WriteFormat("XML text of %zu bytes left out", text.size());
        return;
    }
    AppendXmlText(buffer, text, XmlInvalidByte::kReplacement);
}

void WriteObjectInformationXml(std::string& buffer, const KeyDataList* list) {
    if (!HasMembers(list)) return;
    buffer += "<objectInformation ";
    list->WriteXML(buffer);
    buffer += "</objectInformation>";
}
