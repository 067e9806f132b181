<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Room Wizard</title></head>
<body style="font-family:sans-serif;font-size:13px">
<h2>Room Wizard</h2>
<p>Choose a room to start from; Kivora builds its walls and floor. The plan you have open is replaced.</p>
<p><button onclick="window.external.OpenXMLTemplate('http://{{DOMAIN}}/catalogue/wizard/bedroom.xml').then(function () { window.close(); })">Bedroom: 12 &times; 12 ft</button></p>
<p><button onclick="window.external.OpenXMLTemplate('http://{{DOMAIN}}/catalogue/wizard/kitchen.xml').then(function () { window.close(); })">Kitchen: 10 &times; 14 ft</button></p>
<p><button onclick="window.external.OpenXMLTemplate('http://{{DOMAIN}}/catalogue/wizard/lroom.xml').then(function () { window.close(); })">L-shaped living room: 20 &times; 18 ft</button></p>
<p><button onclick="window.close()">Close</button></p>
</body></html>
