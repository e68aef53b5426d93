#include "platform/http/HttpRequest.h"

namespace tsm::http {

void HttpRequest::SetTarget(std::string target) {
    m_Target = std::move(target);
    std::size_t question = m_Target.find('?');
    if (question == std::string::npos) {
        m_Path = m_Target;
        m_Query.clear();
    } else {
        m_Path = m_Target.substr(0, question);
        m_Query = m_Target.substr(question + 1);
    }
    // An absolute-form target ("http://host:port/path") names the path after the authority;
    // the scheme's letter case does not matter.
    m_AbsoluteForm = m_Path.size() >= 7 && str::EqualsNoCase(std::string_view(m_Path).substr(0, 7), "http://");
    m_Authority.clear();
    if (m_AbsoluteForm) {
        std::size_t slash = m_Path.find('/', 7);
        m_Authority = m_Path.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
        m_Path = slash == std::string::npos ? "/" : m_Path.substr(slash);
    }
}

}  // namespace tsm::http
