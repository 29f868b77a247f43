// The launcher page in Chromium: one browser for every suite (node runs each test file in a process of its own).
import "./startup.mjs";
import "./flows.mjs";
import "./display.mjs";
import "./layout.mjs";
import "./assets.mjs";
