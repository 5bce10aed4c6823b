// Uses the web chat page of a running gateway in Chromium. Arguments: its address and its token.
// The model behind the gateway echoes what it is sent.
import assert from 'node:assert/strict';
import { execSync } from 'node:child_process';
import { chromium } from 'playwright-core';

const [address, token] = process.argv.slice(2);
const browser = await chromium.launch({
  executablePath: execSync('command -v chromium').toString().trim(),
  args: ['--disable-gpu', '--disable-quic'],
});
const page = await browser.newPage();
page.on('pageerror', (error) => assert.fail(error));
let requests = [];
page.on('request', (request) => request.url().includes('/v1/') && requests.push(request));

async function open(query, status) {
  requests = [];
  await page.goto(`${address}/chat${query}`);
  await page.locator('#status', { hasText: status }).waitFor();
}

async function say(text) {
  await page.fill('#input', text);
  await page.press('#input', 'Enter');
  await page.locator('#send:enabled').waitFor();
  return page.locator('.assistant .bubble').last();
}

await open('', 'No token');
assert.match(await page.innerText('#messages'), /Missing authentication token/);
await page.fill('#input', 'Hi');
await page.press('#input', 'Enter');
assert.ok(await page.isDisabled('#send'));
assert.equal(requests.length, 0);

await open('?token=wrong', 'Auth failed');
assert.match(await page.innerText('#messages'), /Invalid token/);
assert.ok(await page.isDisabled('#send'));

await open(`?token=${token}`, 'Connected');
assert.deepEqual(await page.locator('#model option').allInnerTexts(), ['llama3', 'gpt-oss:20b']);
assert.equal(await (await say('<b>x</b> é😀')).innerText(), '<b>x</b> é😀');
assert.equal(await page.innerText('.user .bubble'), '<b>x</b> é😀');
assert.equal(await (await say('refuse')).innerText(), '⚠️ Ollama (404): <i>no such model</i>');
assert.match(await (await say('break off')).innerText(), /^break off\n⚠️ .*out of memory$/);
assert.deepEqual(requests.at(-1).postDataJSON().messages.map(({ role }) => role), ['user', 'assistant', 'user', 'user']);
assert.ok(!(await requests.at(-1).allHeaders()).referer);

const link = (href, label) => `<a href="${href}" target="_blank" rel="noopener noreferrer">${label}</a>`;
const span = (kind, html) => `<span class="token-${kind}">${html}</span>`;
const markdown = [
  ['# T\n***a*** **b `*`** *c*\n- d\n* e\n3. f\n---\ng\nh',
    '<h1>T</h1><strong><em>a</em></strong> <strong>b <code>*</code></strong> <em>c</em>'
    + '<ul><li>d</li><li>e</li></ul><ol><li value="3">f</li></ol><hr>g<br>h'],
  ['`**a** <i>` [b](javascript:alert(1))', '<code>**a** &lt;i&gt;</code> [b](javascript:alert(1))'],
  ['[*a*](https://x.example/*b*?"onclick=c)', link('https://x.example/*b*?&quot;onclick=c', '<em>a</em>')],
  ["```js\n// if\nclass it's **2**\n- \"http://#\"\n```\nafter",
    `<pre><span class="language">js</span><code>${span('comment', `// ${span('keyword', 'if')}`)}\n`
    + `${span('keyword', 'class')} it's **${span('number', 2)}**\n- ${span('string', '"http://#"')}</code></pre>after`],
];
for (const [source, html] of markdown) assert.equal(await (await say(source)).innerHTML(), html);

await fetch(`${address}/control/level`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: '{"level":0}' });
await open(`?token=${token}`, 'No models');
assert.equal(await page.locator('#model option').count(), 0);
assert.equal(await (await say('Hi')).innerText(), '⚠️ Gateway is OFF');

await browser.close();
