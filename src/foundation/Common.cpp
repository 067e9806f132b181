/*
 * Collects small services for the rest of the program: the stored server address, text transforms
 * for page addresses, an excerpt of a log, and desktop menu entries. The address is normalised
 * before it is stored and compared with what the registry gives back. A menu entry's command line
 * passes through two layers of escaping, first as a quoted argument and then as a key's value,
 * before it is written to a temporary file and renamed into place.
 */
#include "foundation/Common.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/Registry.h"
#include "foundation/Trace.h"
#include "platform/Files.h"
#include "platform/ProgramFiles.h"

namespace {

// The loop compares seven characters, leaving out the literal's terminator. A shorter text differs
// at its own NUL, so nothing beyond its end is read.
bool StartsWithHttpScheme(const char* text) {
    static const char kScheme[] = "http://";
    for (size_t i = 0; i + 1 < sizeof kScheme; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kScheme[i]) return false;
    return true;
}

}  // namespace

bool NormalizeServerAddress(const char* text, std::string* host) {
    if (!PRECONDITION(text && *text, "serverDomain is NULL")) return false;
    std::string s = StartsWithHttpScheme(text) ? text + 7 : text;
    if (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    if (!PRECONDITION(!s.empty() && s.size() <= kMaxServerAddressLength,
                      "server address empty or too long"))
        return false;
    *host = std::move(s);
    return true;
}

bool SetServerAddress(const char* address) {
    std::string host;
    if (!NormalizeServerAddress(address, &host)) return false;
    if (!POSTCONDITION(RegistrySetString("", "address", host.c_str()),
                       "Writing the server address failed"))
        return false;
    return POSTCONDITION(GetServerAddress() == host, "WEBDOMAIN not set properly");
}

std::string GetServerAddress() {
    // The buffer is larger than the longest address accepted, so the comparison in
    // SetServerAddress sees the full text.
    char address[512] = "";
    RegistryGetString("", "address", address, sizeof address);
    return address;
}

std::string GetProgramFolder() {
    const std::string programFiles = platform::GetProgramFilesFolder();
    // Without this return the result would be a path starting at the root directory.
    if (!POSTCONDITION(!programFiles.empty(), "Failed to get program files folder")) return {};
    return programFiles + "/Kivora/Duzazododiza";
}

void TraceLastError() {
    char line[64];
    std::snprintf(line, sizeof line, "Last error : %X", static_cast<unsigned>(errno));
    TraceWrite(line);
}

std::string ScrambleCredential(const char* text) {
    std::string out;
    if (!text) return out;
    // The shift drops the lowest bit, so neighbouring bytes merge: '@' (64) and 'A' (65) both
    // become 42. Unsigned bytes keep the result within 10 to 137, so no NUL appears inside it.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        out += static_cast<char>((*p >> 1) + 10);
    return out;
}

std::string EncodeQueryValue(const char* text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    if (!text) return out;
    // Bytes are read as unsigned so that values above 127 give valid indexes into kHex. A space
    // (0x20) becomes "%20", and a multi-byte character is encoded byte by byte.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned char c = *p;
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string TraceLogExcerpt(const char* path) {
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return {};
    std::string whole;
    char block[4096];
    size_t n;
    // Only the ends are kept: the first 256 bytes and a window of the last 1025. A log
    // ends at its first NUL: the room reserved after its last line (a log whose program
    // ended before it could close it) is no part of it.
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) {
        const char* end = static_cast<const char*>(std::memchr(block, '\0', n));
        whole.append(block, end ? static_cast<size_t>(end - block) : n);
        // Cutting the middle leaves 256 + 1025 = 1281 bytes, which bounds memory for a log of any
        // size and still exceeds 1279, so a shortened log takes the excerpt path below.
        if (whole.size() > 64 * 1024) whole.erase(256, whole.size() - 256 - 1025);
        if (end) break;
    }
    std::fclose(file);
    // A log written before its lines were kept free of passwords sends none either.
    whole = WithoutSecrets(whole);
    if (whole.size() <= 1279) return whole;
    // For 2000 bytes this gives bytes 0 to 255, then 975 to 1998; the very last byte is left out.
    return whole.substr(0, 256) + "\n\n\n" + whole.substr(whole.size() - 1025, 1024);
}

namespace {

// A text as one argument of a menu entry's command line: in double quotes, with the
// characters the quotes do not protect escaped.
std::string QuotedArgument(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A command line as the value of an entry's "Exec" key.
std::string ExecValue(const std::string& command) {
    // This is the outer layer, undone first by the reader of the entry: a '$' in the target is
    // "\$" after quoting and "\\$" here. A '%' is doubled because a single one starts a field
    // code.
    std::string out;
    for (char c : command) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out;
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

bool WriteDesktopEntry(const std::string& folder, const DesktopEntry& entry) {
    if (folder.empty() || entry.name.empty() || entry.target.empty()) {
        TraceWrite("One or more shortcut parameters incorrect");
        return false;
    }
    // A line break would end its key's line, and the rest would be read as a line of its own.
    for (const std::string* text :
         {&entry.name, &entry.title, &entry.target, &entry.arguments, &entry.mimeType})
        if (HasLineBreak(*text)) return false;
    if (entry.name.find('/') != std::string::npos) return false;
    std::string command = QuotedArgument(entry.target);
    // Arguments are added as they stand, so several can be passed; the caller quotes those that
    // need it.
    if (!entry.arguments.empty()) command += " " + entry.arguments;
    std::string exec = ExecValue(command);
    // Added after ExecValue, which would have doubled the '%' and made the field code plain text.
    if (entry.opensFiles) exec += " %f";
    const std::string path = folder + "/" + entry.name + ".desktop";
    // Writing beside the final path and renaming keeps an earlier entry of that name whole if a
    // write fails.
    const std::string temporary = path + ".new";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file) return false;
    std::fprintf(file, "[Desktop Entry]\nType=Application\nName=%s\nExec=%s\nTerminal=false\n",
                 (entry.title.empty() ? entry.name : entry.title).c_str(), exec.c_str());
    if (!entry.mimeType.empty()) std::fprintf(file, "MimeType=%s;\n", entry.mimeType.c_str());
    if (entry.hidden) std::fprintf(file, "NoDisplay=true\n");
    const bool written = std::ferror(file) == 0;
    // fclose stands first so that the file is closed in every case; the rename runs only when both
    // the writes and the close succeeded.
    if (std::fclose(file) != 0 || !written ||
        !platform::RenameFile(temporary.c_str(), path.c_str())) {
        platform::DeleteFile(temporary.c_str());
        return false;
    }
    return true;
}
