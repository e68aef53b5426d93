-- wrk script: one trivial SOAP action per request.
wrk.method = "POST"
wrk.headers["Content-Type"] = 'text/xml; charset="utf-8"'
wrk.headers["SOAPACTION"] = '"urn:schemas-upnp-org:service:ContentDirectory:1#GetSystemUpdateID"'
wrk.body = '<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" ' ..
  's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>' ..
  '<u:GetSystemUpdateID xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1"/></s:Body></s:Envelope>'
