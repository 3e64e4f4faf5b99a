// Streamable-HTTP MCP servers on the SDK's server classes for the client's tests, on a port
// the system picks (printed as "port <n>"). Mode: json (JSON answers, sessions), stateless
// (no sessions, a server per request) or polling (an event store; the tool closes its
// stream halfway, so the client must resume with GET and Last-Event-ID).
import { randomUUID } from 'node:crypto';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { createMcpExpressApp } from '@modelcontextprotocol/sdk/server/express.js';
import { isInitializeRequest } from '@modelcontextprotocol/sdk/types.js';
import { z } from 'zod';

const mode = process.argv[2] ?? 'json';

// Keeps every event; replays a stream's events after a given id.
class EventStore {
    constructor() { this.events = []; }
    async storeEvent(streamId, message) {
        const eventId = `${streamId}.${this.events.length}`;
        this.events.push({ eventId, streamId, message });
        return eventId;
    }
    async getStreamIdForEventId(eventId) {
        return this.events.find(e => e.eventId === eventId)?.streamId;
    }
    async replayEventsAfter(lastEventId, { send }) {
        const at = this.events.findIndex(e => e.eventId === lastEventId);
        if (at < 0) return '';
        const streamId = this.events[at].streamId;
        for (const e of this.events.slice(at + 1))
            if (e.streamId === streamId) await send(e.eventId, e.message);
        return streamId;
    }
}

function makeServer() {
    const server = new McpServer({ name: `test-${mode}`, version: '1.0.0' }, { capabilities: { logging: {} } });
    server.registerTool('add', { description: 'Adds two numbers', inputSchema: { a: z.number(), b: z.number() } },
        async ({ a, b }, extra) => {
            if (mode === 'polling') {
                await server.sendLoggingMessage({ level: 'info', data: 'halfway' }, extra.sessionId);
                extra.closeSSEStream?.();
                await new Promise(resolve => setTimeout(resolve, 300));
            }
            return { content: [{ type: 'text', text: String(a + b) }] };
        });
    return server;
}

const app = createMcpExpressApp();
const transports = new Map();

app.post('/mcp', async (req, res) => {
    if (mode === 'stateless') {
        const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: false });
        const server = makeServer();
        res.on('close', () => { transport.close(); server.close(); });
        await server.connect(transport);
        await transport.handleRequest(req, res, req.body);
        return;
    }
    const sessionId = req.headers['mcp-session-id'];
    let transport = sessionId ? transports.get(sessionId) : undefined;
    if (!transport) {
        if (sessionId || !isInitializeRequest(req.body)) {
            res.status(400).json({ jsonrpc: '2.0', error: { code: -32000, message: 'Bad Request' }, id: null });
            return;
        }
        transport = new StreamableHTTPServerTransport({
            sessionIdGenerator: () => randomUUID(),
            enableJsonResponse: mode === 'json',
            eventStore: mode === 'polling' ? new EventStore() : undefined,
            retryInterval: mode === 'polling' ? 100 : undefined,
            onsessioninitialized: id => transports.set(id, transport)
        });
        transport.onclose = () => transports.delete(transport.sessionId);
        await makeServer().connect(transport);
    }
    await transport.handleRequest(req, res, req.body);
});

const other = async (req, res) => {
    const transport = transports.get(req.headers['mcp-session-id']);
    if (!transport) { res.status(400).send('unknown session'); return; }
    await transport.handleRequest(req, res);
};
app.get('/mcp', other);
app.delete('/mcp', other);

const listener = app.listen(0, '127.0.0.1', () => console.log(`port ${listener.address().port}`));
