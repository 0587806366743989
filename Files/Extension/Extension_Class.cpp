/*
 * Sets the default argument types of extension functions and frees the texts that functions, files
 * and packages own; the function and file records below them go afterwards, through the
 * destructors of the ExtensionArray members.
 */
#include "Files/Extension/Extension_Class.h"

CExtensionFunction::CExtensionFunction() {
    for (int32_t& type : argumentTypes) type = kExtensionTypeReal;
}

CExtensionFunction::~CExtensionFunction() {
    MEM_FREE(name);
    MEM_FREE(externalName);
}

void CExtensionFunction::SetArgumentType(int32_t index, int32_t type) {
    if (index >= 0 && index < kExtensionArgumentSlots) argumentTypes[index] = type;
}

int32_t CExtensionFunction::ArgumentType(int32_t index) const {
    return index >= 0 && index < kExtensionArgumentSlots ? argumentTypes[index] : kExtensionTypeReal;
}

CExtensionFile::~CExtensionFile() {
    MEM_FREE(fileName);
    MEM_FREE(initName);
    MEM_FREE(finalName);
}

CExtensionPackage::~CExtensionPackage() {
    MEM_FREE(folderName);
    MEM_FREE(name);
    MEM_FREE(className);
}
