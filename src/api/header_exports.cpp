// Exports that count, read and set an entity's header fields and their
// parameters, by index or by name. Texts reach the caller through the
// out-buffer copies.
#include "api/export_guard.h"
#include "api/out_buffer.h"
#include "entity/mime_entity.h"
#include "headers/header_syntax.h"
#include "headers/media_type.h"
#include "headers/mime_field.h"
#include "qvmime/qvmime.h"

using namespace qvmime;
using namespace qvmime::api;

namespace {

// The name that index 0 of QVMIMEGetContentHeaderValue reports, whatever
// the field's own spelling.
constexpr char kContentTypeName[] = "Content-Type";
// sizeof counts the closing zero: 13 - 1 = 12 characters.
constexpr uint32_t kContentTypeNameLength = sizeof(kContentTypeName) - 1;

// A copy that runs only when the caller passed a length pointer for it.
bool CopyIfAsked(const HeapString& text, char* buffer, uint32_t* length, uint32_t& error) {
    // A null length pointer counts as success and leaves error alone, so the caller can skip a
    // text without failing the whole export.
    return length == nullptr || CopyStringOut(text, buffer, length, error);
}

// Whether a parameter given by a caller can be written where it goes: a
// token for a name, labels of the extended form for a character set and a
// language (null keeps the old one), and a boundary of a Content-Type that
// a delimiter line can carry.
bool IsWritableParameter(const MIMEField& field, const char* name, const char* value, const char* charset,
                         const char* language) {
    // Tested first and for every parameter; the later tests apply only to arguments that are not
    // null.
    if (!IsToken(name)) return false;
    if (charset != nullptr && !IsExtendedValueLabel(charset)) return false;
    if (language != nullptr && !IsExtendedValueLabel(language)) return false;
    // Only the boundary of a Content-Type has its value checked here. A charset on the same field,
    // or a boundary on another field, passes on its name and labels alone.
    if (value != nullptr && field.HasName("Content-Type") && MediaNameIs(name, "boundary")) {
        return IsBoundary(value);
    }
    return true;
}

// Shared by the lookups by index and by name, which both hand over their result unchecked: a null
// field becomes the "no header" failure here. A null count is accepted and the result is still 1.
int ParamCount(MIMEField* field, QVMIME_U32* count) {
    if (field == nullptr) return Fail(MIMELIB_E_NO_HEADER);
    if (count != nullptr) *count = field->GetParameterCount();
    return 1;
}

}  // namespace

extern "C" {

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderCount(QVMIME_HANDLE handle, QVMIME_U32* count) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        // With a null count the call still succeeds, so it then tells no more than that the handle
        // is valid.
        if (count != nullptr) *count = entity.GetHeaderCount();
        return 1;
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeader(QVMIME_HANDLE handle, QVMIME_U32 index, char* name,
                                               QVMIME_U32* nameLength, char* value,
                                               QVMIME_U32* valueLength) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        HeapString fieldName;
        HeapString fieldValue;
        // The field is read into local strings first, so an index without a field fails before any
        // of the caller's buffers is used.
        if (!entity.GetHeaderAt(index, fieldName, fieldValue)) return Fail(MIMELIB_E_NO_HEADER);
        uint32_t error = 0;
        // The copies stop at the first failure. If the name does not fit, the value is not
        // attempted, and value and valueLength stay as the caller passed them; a caller must not
        // read them after a failed call.
        if (!CopyStringOut(fieldName, name, nameLength, error) ||
            !CopyStringOut(fieldValue, value, valueLength, error)) {
            return Fail(error);
        }
        return 1;
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderValue(QVMIME_HANDLE handle, QVMIME_U32 index, char* name,
                                                    QVMIME_U32* nameLength, char* value,
                                                    QVMIME_U32* valueLength) {
    // Index 0 is special: it stands for the Content-Type field wherever that field is in the
    // header. Other indexes go by position through QVMIMEGetContentHeader, which checks the handle
    // itself, so this comes before the frame is entered.
    if (index != 0) return QVMIMEGetContentHeader(handle, index, name, nameLength, value, valueLength);
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        HeapString fieldValue;
        // An entity without a Content-Type field still gives 1, with both buffers and lengths
        // untouched. A caller that needs to notice this must preset the lengths.
        if (entity.GetHeader(kContentTypeName, fieldValue)) {
            if (nameLength != nullptr) {
                // Each text is copied only when its length pointer is given, and the two are
                // independent: a null nameLength does not keep the value from being copied. No
                // copy here changes the result, which is 1 for every valid handle unless something
                // throws.
                CopyStringPlain(kContentTypeName, kContentTypeNameLength, name, nameLength);
            }
            if (valueLength != nullptr) CopyStringPlain(fieldValue, value, valueLength);
        }
        return 1;
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderValueEx(QVMIME_HANDLE handle, const char* name, char* value,
                                                      QVMIME_U32* valueLength) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        HeapString fieldValue;
        // A missing field and a failed copy both return 0; only the last-error value tells them
        // apart, MIMELIB_E_NO_HEADER for the first and the code from CopyStringOut for the second.
        if (!entity.GetHeader(name, fieldValue)) return Fail(MIMELIB_E_NO_HEADER);
        uint32_t error = 0;
        return CopyStringOut(fieldValue, value, valueLength, error) ? 1 : Fail(error);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMESetContentHeader(QVMIME_HANDLE handle, const char* name, const char* value) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        // A name that could end the field or the header block is refused.
        if (!IsFieldName(name)) return Fail(MIMELIB_E_SET_HEADER);
        // A name refused above and a field that SetHeader cannot set report the same code, so the
        // caller cannot tell the two apart.
        return entity.SetHeader(name, value) ? 1 : Fail(MIMELIB_E_SET_HEADER);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParamCount(QVMIME_HANDLE handle, QVMIME_U32 index,
                                                         QVMIME_U32* count) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        // GetFieldAt may give null for the index; ParamCount turns that into the failure, so no
        // test is needed here.
        return ParamCount(entity.GetFieldAt(index), count);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParamCountByName(QVMIME_HANDLE handle, const char* name,
                                                               QVMIME_U32* count) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        return ParamCount(entity.FindField(name), count);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParamEx(QVMIME_HANDLE handle, QVMIME_U32 fieldIndex,
                                                      QVMIME_U32 paramIndex, char* name,
                                                      QVMIME_U32* nameLength, char* value,
                                                      QVMIME_U32* valueLength, char* charset,
                                                      QVMIME_U32* charsetLength, char* language,
                                                      QVMIME_U32* languageLength) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        MIMEField* field = entity.GetFieldAt(fieldIndex);
        // Two different codes separate the two lookups: no field at fieldIndex gives
        // MIMELIB_E_NO_HEADER, while a field without a parameter at paramIndex gives
        // MIMELIB_E_NO_PARAM. A caller stepping through the parameters can stop at the second.
        if (field == nullptr) return Fail(MIMELIB_E_NO_HEADER);
        HeapString paramName;
        HeapString paramValue;
        HeapString paramCharset;
        HeapString paramLanguage;
        if (!field->GetParameterAtEx(paramIndex, paramName, paramValue, paramCharset, paramLanguage)) {
            return Fail(MIMELIB_E_NO_PARAM);
        }
        uint32_t error = 0;
        // Name and value are always copied, while character set and language are skipped when
        // their length pointers are null. The order is fixed and ends at the first failure, so
        // with a value that does not fit, the name has been copied already and the last two have
        // not been tried.
        if (!CopyStringOut(paramName, name, nameLength, error) ||
            !CopyStringOut(paramValue, value, valueLength, error) ||
            !CopyIfAsked(paramCharset, charset, charsetLength, error) ||
            !CopyIfAsked(paramLanguage, language, languageLength, error)) {
            return Fail(error);
        }
        return 1;
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParam(QVMIME_HANDLE handle, QVMIME_U32 fieldIndex,
                                                    QVMIME_U32 paramIndex, char* name,
                                                    QVMIME_U32* nameLength, char* value,
                                                    QVMIME_U32* valueLength) {
    // The null length pointers make CopyIfAsked skip character set and language, so neither can
    // make this simpler call fail.
    return QVMIMEGetContentHeaderParamEx(handle, fieldIndex, paramIndex, name, nameLength, value,
                                         valueLength, nullptr, nullptr, nullptr, nullptr);
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParamValueEx(QVMIME_HANDLE handle, const char* fieldName,
                                                           const char* paramName, char* value,
                                                           QVMIME_U32* valueLength, char* charset,
                                                           QVMIME_U32* charsetLength, char* language,
                                                           QVMIME_U32* languageLength) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        // The field pointer belongs to the entity and is used only within this call; the texts are
        // copied into local strings before they go to the caller.
        MIMEField* field = entity.FindField(fieldName);
        if (field == nullptr) return Fail(MIMELIB_E_NO_HEADER);
        HeapString paramValue;
        HeapString paramCharset;
        HeapString paramLanguage;
        // As in the lookup by index, a missing parameter has its own code, so the caller can tell
        // it from a missing field.
        if (!field->GetParameterEx(paramName, paramValue, paramCharset, paramLanguage)) {
            return Fail(MIMELIB_E_NO_PARAM);
        }
        uint32_t error = 0;
        if (!CopyStringOut(paramValue, value, valueLength, error) ||
            !CopyIfAsked(paramCharset, charset, charsetLength, error) ||
            !CopyIfAsked(paramLanguage, language, languageLength, error)) {
            return Fail(error);
        }
        return 1;
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParamValue(QVMIME_HANDLE handle, const char* fieldName,
                                                         const char* paramName, char* value,
                                                         QVMIME_U32* valueLength) {
    // Skips character set and language through null length pointers, as the form by index does.
    return QVMIMEGetContentHeaderParamValueEx(handle, fieldName, paramName, value, valueLength, nullptr,
                                              nullptr, nullptr, nullptr);
}

QVMIME_BOOL QVMIME_CALL QVMIMESetContentHeaderParamEx(QVMIME_HANDLE handle, const char* fieldName,
                                                      const char* paramName, const char* value,
                                                      const char* charset, const char* language) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        MIMEField* field = entity.FindField(fieldName);
        // A parameter can only be set on a field that exists already; the field is not created
        // here, so a caller must set the header first.
        if (field == nullptr) return Fail(MIMELIB_E_NO_HEADER);
        // Runs before SetParameter, so refused arguments leave the field as it was. For example,
        // the name "my name" is not a token because of its space and ends here with
        // MIMELIB_E_SET_PARAM, the same code as a failure of SetParameter itself.
        if (!IsWritableParameter(*field, paramName, value, charset, language)) return Fail(MIMELIB_E_SET_PARAM);
        return field->SetParameter(paramName, value, charset, language) ? 1 : Fail(MIMELIB_E_SET_PARAM);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMESetContentHeaderParam(QVMIME_HANDLE handle, const char* fieldName,
                                                    const char* paramName, const char* value) {
    // Null for both labels skips their checks in IsWritableParameter and leaves the parameter's
    // present character set and language in place.
    return QVMIMESetContentHeaderParamEx(handle, fieldName, paramName, value, nullptr, nullptr);
}

}  // extern "C"
