// The cloud models that a Tavrel account can run, in the order the page shows
// them. The list is fixed in the program; the account list of the local
// server says which of them the signed-in account may use.

export interface OnlineModel {
  // The publisher, "/" and the model, as the public model list names it.
  id: string;
  name: string;
  // The publisher's display name.
  provider: string;
  // Accepts images.
  vision: boolean;
  // Supports tool calls.
  tools: boolean;
}

const entry = (id: string, name: string, provider: string, vision = true): OnlineModel => ({
  id,
  name,
  provider,
  vision,
  tools: true,
});

export const onlineModelCatalog = {
  verified_at: '2026-11-28',
  // Where the entries were taken from: the public model list of the
  // OpenRouter service.
  source: { service: 'OpenRouter', path: '/api/v1/models' },
  models: [
    entry('openai/gpt-6.2-sol', 'GPT-6.2 Sol', 'OpenAI'),
    entry('openai/gpt-6.2-astra', 'GPT-6.2 Astra', 'OpenAI'),
    entry('openai/gpt-6.1-terra', 'GPT-6.1 Terra', 'OpenAI'),
    entry('anthropic/claude-opus-5.5', 'Claude Opus 5.5', 'Anthropic'),
    entry('google/gemini-4-neon', 'Gemini 4 Neon', 'Google'),
    entry('google/gemini-4-hydrogen', 'Gemini 4 Hydrogen', 'Google'),
    entry('deepseek/deepseek-v4.1-flash-1017', 'DeepSeek V4.1 Flash 1017', 'DeepSeek'),
    entry('deepseek/deepseek-v4-pro-0813', 'DeepSeek V4 Pro 0813', 'DeepSeek', false),
    entry('z-ai/glm-5.3', 'GLM 5.3', 'Z.AI', false),
    entry('z-ai/glm-5.3-flash', 'GLM 5.3 Flash', 'Z.AI'),
    entry('minimax/minimax-m3.1-flash', 'MiniMax M3.1 Flash', 'MiniMax'),
    entry('openai/gpt-6-sol', 'GPT-6 Sol', 'OpenAI'),
    entry('openai/gpt-6.1-sol', 'GPT-6.1 Sol', 'OpenAI'),
    entry('openai/gpt-6-luna', 'GPT-6 Luna', 'OpenAI'),
    entry('anthropic/claude-sonnet-5.5', 'Claude Sonnet 5.5', 'Anthropic'),
    entry('google/gemini-4-argon', 'Gemini 4 Argon', 'Google'),
    entry('x-ai/grok-4.7', 'Grok 4.7', 'xAI'),
    entry('deepseek/deepseek-v4.1-flash', 'DeepSeek V4.1 Flash', 'DeepSeek'),
    entry('moonshotai/kimi-k3.1-pro', 'Kimi K3.1 Pro', 'MoonshotAI'),
    entry('anthropic/claude-haiku-5.5', 'Claude Haiku 5.5', 'Anthropic'),
    entry('mistralai/mistral-large-4-0', 'Mistral Large 4', 'Mistral'),
  ] as readonly OnlineModel[],
} as const;
