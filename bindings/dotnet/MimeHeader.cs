using System.Collections.Generic;

namespace Qvmime
{
    // One parameter of a header field, as the library read it (RFC 2231
    // character set and language when the parameter had them, else empty).
    public sealed class MimeParameter
    {
        public string Name { get; private set; }
        public string Value { get; private set; }
        public string Charset { get; private set; }
        public string Language { get; private set; }

        internal MimeParameter(string name, string value, string charset, string language)
        {
            Name = name;
            Value = value;
            Charset = charset;
            Language = language;
        }
    }

    // One header field: its name, its value without parameters, and its
    // parameters in order. A copy: changing the entity does not change it.
    public sealed class MimeHeader
    {
        public string Name { get; private set; }
        public string Value { get; private set; }
        public IReadOnlyList<MimeParameter> Parameters { get; private set; }

        internal MimeHeader(string name, string value, IReadOnlyList<MimeParameter> parameters)
        {
            Name = name;
            Value = value;
            Parameters = parameters;
        }

        // The value of the parameter with that name (any case), or null.
        public string this[string parameter] {
            get {
                foreach (MimeParameter candidate in Parameters)
                    if (string.Equals(candidate.Name, parameter, System.StringComparison.OrdinalIgnoreCase))
                        return candidate.Value;
                return null;
            }
        }
    }
}
