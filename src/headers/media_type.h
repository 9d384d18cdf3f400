// Media types of Content-Type values ("type/subtype"), compared as mail
// compares them: without regard to ASCII case.
#pragma once

namespace qvmime {

// Whether value begins with type and "/" ("Multipart/Mixed" has the type
// "multipart"). False for a null value.
bool HasMediaType(const char* value, const char* type);

// Whether the two names are equal without regard to ASCII case. False when
// either is null.
bool MediaNameIs(const char* name, const char* expected);

}  // namespace qvmime
