#pragma once

#include <functional>
#include <string>
#include <vector>

class BaseControl;

// Fetches content into the download cache ahead of the objects that are to ask for it.
// Objects made behind the wait screen fetch what they need at once, and with the render
// lock held (a slab's materials, a material's pictures): a server that holds its answer
// would stop the views, and the window with them, for as long. Fetched ahead, on a thread
// that holds no lock, the objects find their content in the cache. A catalogue material's
// description brings the pictures it names, as the material reads them.
//
// An address that did not come is noted with the control (BaseControl::NoteUnfetched),
// so that objects made while the control counts such addresses do not ask the server
// for it again.
class FetchAhead {
public:
    // `stop` is asked while a fetch waits for the server: once it answers true, the
    // fetch under way ends and no other starts.
    FetchAhead(BaseControl& control, std::function<bool()> stop);

    // Fetches every address: a whole address ("http://...") as it is, a path of a
    // catalogue description (".3c_") on the content domain; other texts name nothing to
    // fetch. False when it was stopped.
    bool Fetch(const std::vector<std::string>& addresses);

    // The addresses that were asked for and did not come.
    const std::vector<std::string>& Unfetched() const { return unfetched_; }

private:
    // Fetches one address; a description's pictures go to `pictures`.
    void FetchOne(const std::string& address, bool description,
                  std::vector<std::string>* pictures);

    BaseControl& control_;
    std::function<bool()> stop_;
    std::vector<std::string> asked_;
    std::vector<std::string> unfetched_;
};
